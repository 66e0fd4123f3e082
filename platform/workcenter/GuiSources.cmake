# The work centre's windows live in the GUI library; the service that shows them is created by the
# work centre through a factory, so nothing outside this list needs to change when a window is added.
target_sources(qrv-platform-gui PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/CalcExpression.h
  ${CMAKE_CURRENT_LIST_DIR}/CalcExpression.cpp
  ${CMAKE_CURRENT_LIST_DIR}/LookupWindow.h
  ${CMAKE_CURRENT_LIST_DIR}/LookupWindow.cpp
  ${CMAKE_CURRENT_LIST_DIR}/PhrasePicker.h
  ${CMAKE_CURRENT_LIST_DIR}/PhrasePicker.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CalculatorWindow.h
  ${CMAKE_CURRENT_LIST_DIR}/CalculatorWindow.cpp
  ${CMAKE_CURRENT_LIST_DIR}/DatePicker.h
  ${CMAKE_CURRENT_LIST_DIR}/DatePicker.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CharacterPicker.h
  ${CMAKE_CURRENT_LIST_DIR}/CharacterPicker.cpp
  ${CMAKE_CURRENT_LIST_DIR}/AttachmentWindow.h
  ${CMAKE_CURRENT_LIST_DIR}/AttachmentWindow.cpp
  ${CMAKE_CURRENT_LIST_DIR}/F2WindowService.h
  ${CMAKE_CURRENT_LIST_DIR}/F2WindowService.cpp)
