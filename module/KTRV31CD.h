#pragma once

#include "datamodules/DoubleCD.h"

namespace qrv {

// The data module of the consolidated statements: one statement (year, period, statement number, category) in
// FCSTC with one line per statement item in FCSTD. The lines come only from the statement structure (FCSTB, or
// ACTTH for a cash-flow statement); the user types their amounts.
class TdmKtrv31 : public TdmDouble {
    Q_OBJECT
public:
    explicit TdmKtrv31(QObject* owner = nullptr);

    // The light yellow of an edit that still wants a value.
    static constexpr const char* kWantedColor = "$AFFFFF";

    bool OpenData() override;
    void InitNewRecord() override;
    void InitBodyRecord() override;
    void cdsMainAfterScroll(dataset::ClientDataSet& dataSet) override;

    void cdsMainTC002SetText(dataset::Field& field, const QString& text);
    void cdsMainTC002Validate(dataset::Field& field);
    void cdsMainTC003Validate(dataset::Field& field);
    void cdsMainTC004Validate(dataset::Field& field);
    void cdsMainTC005Validate(dataset::Field& field);
    void cdsMainTC009Validate(dataset::Field& field);
    void cdsBody1NewRecord(dataset::ClientDataSet& dataSet);
    void cdsBody1AfterPost(dataset::ClientDataSet& dataSet);

    // Fills an empty body from the statement structure of the head's statement number: one line per item,
    // numbered "0001" upwards, amount 0. Nothing is added for a structure without items.
    void GenerateBody();
    bool Generating() const { return generating_; }
    // Name display, subsidiary, currency and statement-number edits of the current document.
    void ApplyControlStates();

private:
    void declareFields();
    void showStatementName(const QString& nature);
    static bool ownStatement(const QString& category);
    // The subsidiary edit, open and light yellow while one is wanted, else closed and grey.
    void showSubsidiary(bool wanted);
    // The subsidiary edit for a category: none for the company's own statement.
    void applyCategory(const QString& category);
    void applySource(const QString& source);
    void setControl(const char* component, const char* property, const QString& value);
    void setFlag(const char* component, const char* property, bool on);

    bool generating_ = false;
};

} // namespace qrv
