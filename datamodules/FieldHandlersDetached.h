#pragma once

#include "platform/dataset/Field.h"

namespace qrv {

// Keeps a field's validation and change handlers away while the program writes a value the user's rules are
// not meant to judge, and gives them back on every path out of the scope.
class FieldHandlersDetached {
public:
    explicit FieldHandlersDetached(dataset::Field& field)
        : field_(field), validate_(std::move(field.OnValidate)), change_(std::move(field.OnChange))
    {
        field.OnValidate = nullptr;
        field.OnChange = nullptr;
    }
    ~FieldHandlersDetached()
    {
        field_.OnValidate = std::move(validate_);
        field_.OnChange = std::move(change_);
    }
    FieldHandlersDetached(const FieldHandlersDetached&) = delete;
    FieldHandlersDetached& operator=(const FieldHandlersDetached&) = delete;

private:
    dataset::Field& field_;
    decltype(dataset::FieldEvents::OnValidate) validate_;
    decltype(dataset::FieldEvents::OnChange) change_;
};

} // namespace qrv
