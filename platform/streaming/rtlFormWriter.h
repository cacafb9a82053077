// Writes a component in the component text form: its registered published properties (those
// equal to their default left out), its published sub-objects as dotted properties, non-empty
// collections as item lists, and the components it owns as nested objects.
#pragma once

#include <string>

#include "platform/base/rtlComponent.h"
#include "platform/streaming/rtlFormText.h"

namespace rtl {

// Raises EClassNotFound when the class of AComponent, of a sub-object or of an owned component is
// not registered, and EParserError for a component name that is no identifier.
TFormObject ComponentToForm(TComponent& AComponent);
std::string WriteComponentText(TComponent& AComponent);

}  // namespace rtl
