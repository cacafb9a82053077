// Reads the component text form into an existing component, the root. The root's owned components
// are freed first; only classes registered as creatable are created for nested objects, and a
// collection creates its own items. A property or an object that cannot be read (an unknown
// property or class, a value that does not fit, a setter that refuses it) is skipped and reading
// goes on. Loaded runs on the root and then on every component created, in reading order.
#pragma once

#include <string_view>

#include "platform/base/rtlComponent.h"
#include "platform/streaming/rtlFormText.h"

namespace rtl {

void FormToComponent(const TFormObject& AForm, TComponent& ARoot);
// Raises EParserError on broken syntax before the root changes.
void ReadComponentText(std::string_view AText, TComponent& ARoot);

}  // namespace rtl
