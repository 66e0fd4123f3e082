# Included from platform/, so that automoc sees the headers of the GUI library it adds to.
target_sources(qrv-platform-gui PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/CellPainter.h
  ${CMAKE_CURRENT_LIST_DIR}/CellPainter.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ControlTypeDelegate.h
  ${CMAKE_CURRENT_LIST_DIR}/ControlTypeDelegate.cpp
  ${CMAKE_CURRENT_LIST_DIR}/DataAwareControl.h
  ${CMAKE_CURRENT_LIST_DIR}/DataSetSelectionSync.h
  ${CMAKE_CURRENT_LIST_DIR}/DataSetSelectionSync.cpp
  ${CMAKE_CURRENT_LIST_DIR}/DataSetTableModel.h
  ${CMAKE_CURRENT_LIST_DIR}/DataSetTableModel.cpp
  ${CMAKE_CURRENT_LIST_DIR}/LayoutGrid.h
  ${CMAKE_CURRENT_LIST_DIR}/NamedProperty.h
  ${CMAKE_CURRENT_LIST_DIR}/NamedProperty.cpp
  ${CMAKE_CURRENT_LIST_DIR}/PublishedProp.h
  ${CMAKE_CURRENT_LIST_DIR}/PublishedProp.cpp
  ${CMAKE_CURRENT_LIST_DIR}/PropertyRegistry.h
  ${CMAKE_CURRENT_LIST_DIR}/PropertyRegistry.cpp
  ${CMAKE_CURRENT_LIST_DIR}/QtWidgetProps.h
  ${CMAKE_CURRENT_LIST_DIR}/QtWidgetProps.cpp)
