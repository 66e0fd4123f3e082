#!/usr/bin/env python3
"""Writes the seed corpora of the fuzz targets: small valid inputs that each reach deep into a reader."""
import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))


def head(major, n):
    if n < 24:
        return bytes([major << 5 | n])
    for info, fmt in ((24, ">B"), (25, ">H"), (26, ">I"), (27, ">Q")):
        if n < 1 << (8 * struct.calcsize(fmt)):
            return bytes([major << 5 | info]) + struct.pack(fmt, n)
    raise ValueError(n)


class Tag:
    def __init__(self, tag, value):
        self.tag, self.value = tag, value


UNDEFINED = object()


def cbor(v):
    if v is None:
        return b"\xf6"
    if v is UNDEFINED:
        return b"\xf7"
    if v is True:
        return b"\xf5"
    if v is False:
        return b"\xf4"
    if isinstance(v, int):
        return head(0, v) if v >= 0 else head(1, -1 - v)
    if isinstance(v, float):
        return b"\xfb" + struct.pack(">d", v)
    if isinstance(v, bytes):
        return head(2, len(v)) + v
    if isinstance(v, str):
        b = v.encode()
        return head(3, len(b)) + b
    if isinstance(v, list):
        return head(4, len(v)) + b"".join(cbor(x) for x in v)
    if isinstance(v, dict):
        return head(5, len(v)) + b"".join(cbor(k) + cbor(x) for k, x in v.items())
    if isinstance(v, Tag):
        return head(6, v.tag) + cbor(v.value)
    raise TypeError(v)


DATE, TIME, DATETIME, GRID = 100, 0x51525601, 0, 40


def write(target, name, data):
    folder = os.path.join(HERE, "corpus", target)
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, name), "wb") as f:
        f.write(data)


values = ["合并报表", 42, -7, 1 << 40, 2.5, True, None, UNDEFINED, b"\xba\xba", Tag(DATE, 19782),
          Tag(TIME, 49507250), Tag(DATETIME, "2024-02-29T13:45:07.250"), Tag(GRID, [[2, 2], [1, "a", None, 2.0]])]
write("wire_frame_fuzz", "hello", cbor([1, 1, 0, 0, "key", [2]]))
write("wire_frame_fuzz", "create", cbor([1, 2, 4, "RAZIZ01A.Class1", "", []]))
write("wire_frame_fuzz", "invoke", cbor([1, 3, 1, 1, "Connect", [["KTRV31", "DS", "DEMO", "DEMO", True, False]]]))
write("wire_frame_fuzz", "values", cbor([1, 4, 1, 1, "Echo", values]))
write("wire_frame_fuzz", "reply", cbor([2, 4, values, [], None]))
write("wire_frame_fuzz", "fault", cbor([2, 5, UNDEFINED, [], ["EDatabaseError", "refused"]]))


def field(name, type_, size=0, fields=None):
    f = {"name": name, "type": type_, "size": size, "required": False}
    if fields is not None:
        f["fields"] = fields
    return f


body = [field("TD001", "string", 4), field("TD005", "string", 4), field("TD007", "float"), field("FLAG", "float")]
head_fields = [field("TC001", "string", 4), field("TC002", "string", 2), field("TC008", "memo"),
               field("TC010", "date"), field("TC011", "time"), field("TC012", "datetime"),
               field("FLAG", "float"), field("qryBody", "dataset", 0, body)]
line = {"id": 2, "status": "modified", "original": ["2023", "0001", 1.5, 2.0], "values": ["2023", "0001", 9.0, 2.0],
        "nested": []}
write("delta_packet_fuzz", "delta", cbor({"fields": head_fields, "rows": [
    {"id": 1, "status": "unmodified", "original": ["2023", "12", "x", None, None, None, 2.0], "values": [],
     "nested": [[line, {"id": 3, "status": "deleted", "original": ["2023", "0002", 0.0, 1.0], "values": [],
                        "nested": []}]]},
    {"id": 4, "status": "inserted", "original": [], "values": ["2024", "01", "y", Tag(DATE, 19782),
                                                               Tag(TIME, 1000), Tag(DATETIME, "2024-01-01T00:00:00.000"),
                                                               1.0], "nested": [[]]}]}))
write("delta_packet_fuzz", "apply_result", cbor({"committed": False, "errors": [
    {"id": 2, "message": "资料已被其他用户修改", "context": "FCSTD", "code": 1, "previous": 0}]}))
write("delta_packet_fuzz", "packet", cbor({"fields": head_fields, "more": True, "rows": [
    ["2023", "12", "备注", Tag(DATE, 19782), Tag(TIME, 0), Tag(DATETIME, "2023-12-31T23:59:59.999"), 3.0,
     [["2023", "0001", 1.25, 1.0], ["2023", "0002", None, 1.0]]],
    ["2024", "01", None, Tag(DATE, None), None, None, 0.0, []]]}))

for name, text in {
    "condition": "\x00FCSTC.TC001 = '2023' AND (TC002 IN ('1','2') OR TC008 LIKE '%合并%') AND TC010 >= '20230101'",
    "functions": "\x01substr(TC003, 1, 2) = 'A1' AND coalesce(TD007, 0) > round(12.5, 1)",
    "exists": "\x00EXISTS (SELECT 1 FROM $$FCSTD FCSTD WHERE FCSTD.TD001 = FCSTC.TC001 GROUP BY TD001 HAVING count(*) > 2)",
    "order": "\x01FCSTC.TC001 DESC, TC002",
    "simple_sql": "\x00SELECT MB002,MB011,MB012,MB013 FROM ADMMB WHERE MB001='KTRV31'",
    "transaction_sql": "\x01INSERT INTO $$ATTACH (AT001, AT002) VALUES ('KTRV31', 'x''y')",
    "db_table": "\x00SELECT TOP 1 TA002 FROM DEMO..FCSTA WHERE TA001 = RPAD('01', 6)",
    "main_select": "\x00SELECT FCSTC.*, FCSTA.TA002 AS TC003C, FCSTA.TA003 AS TC003C1, CMSMF.MF002 AS TC005C FROM $$FCSTC "
                   "FCSTC LEFT JOIN $$FCSTA FCSTA ON FCSTA.TA001 = FCSTC.TC003 LEFT JOIN $$CMSMF CMSMF ON "
                   "CMSMF.MF001 = FCSTC.TC005",
    "placeholders": "\x01TC001 = $1 OR TC002 = :name OR TC003 = @x OR TC004 = ? OR E'\\x41' = U&'\\0041'",
}.items():
    write("sql_guard_fuzz", name, text.encode())

for name, text in {
    "setting": "\x00<InputSettings001 version=\"2\"><KeepValues>TC005,TC006</KeepValues><Preset><TC009>N</TC009></Preset>"
               "<Numbers digits=\"2\"/></InputSettings001>",
    "colour": "\x01<colormanager><head><component name=\"gdHead\" enable=\"Y\"><condition value=\"FCSTC.TC007 = '1'\" "
              "colorx=\"0\" bkcolor=\"15137255\" msg=\"接收\"/></component></head><body><component name=\"TD007\" "
              "enable=\"Y\"><condition value=\"FCSTD.TD007 &lt; 0\" colorx=\"255\" bkcolor=\"16777215\"/></component>"
              "</body></colormanager>",
    "formula": "\x00SELECT MA002 FROM $$ACTMA WHERE MA001 = :1 AND MA003 = :3",
    "formula_pg": "\x01SELECT TB003 FROM FCSTB WHERE TB001=:2::text",
    "plain_value": "\x00合计",
}.items():
    write("server_texts_fuzz", name, text.encode())
