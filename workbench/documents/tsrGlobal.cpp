/*
 * Turns components into their text form and back, copies registered properties between objects,
 * and builds unique names and connection captions. Saving and loading rest on the class registry,
 * so a class has to be registered before its objects pass through here.
 */
#include "workbench/documents/tsrGlobal.h"

#include "platform/streaming/rtlApplicationComponents.h"
#include "platform/streaming/rtlClassRegistry.h"
#include "platform/streaming/rtlFormReader.h"
#include "platform/streaming/rtlFormWriter.h"

namespace {

void CheckAssigned(const rtl::TComponent* AComponent) {
  if (!AComponent) throw rtl::Exception("Component is not assigned");
}

}  // namespace

void SaveComponentToStream(rtl::TComponent* AComponent, rtl::TStream& AStream) {
  CheckAssigned(AComponent);
  const std::string text = rtl::WriteComponentText(*AComponent);
  AStream.WriteBuffer(text.data(), text.size());
}

void LoadComponentFromStream(rtl::TComponent* AComponent, rtl::TStream& AStream) {
  CheckAssigned(AComponent);
  AStream.SetPosition(0);
  std::string text(static_cast<size_t>(AStream.Size()), '\0');
  AStream.ReadBuffer(text.data(), text.size());
  // Runs before the component joins the global components, so that broken text raises without
  // adding it.
  rtl::ReadComponentText(text, *AComponent);
  rtl::TApplicationComponents::Global().Add(AComponent);
}

void CopyPublishedProperties(const rtl::TPersistent& AFrom, rtl::TPersistent& ATo) {
  const rtl::TClassInfo* info = rtl::TClassRegistry::Global().Find(AFrom);
  if (!info) throw rtl::EClassNotFound("The class to copy is not registered");
  for (const rtl::TPropertyInfo* property : info->Properties()) {
    // Sub-objects are skipped because setting one would concern the object itself and not a plain
    // value; properties without a getter or a setter cannot be copied.
    if (property->Kind != rtl::TPropertyKind::pkObject && property->Get && property->Set) {
      property->Set(ATo, property->Get(AFrom));
    }
  }
}

std::string UniqueComponentName(const std::string& ABase) {
  const rtl::TApplicationComponents& components = rtl::TApplicationComponents::Global();
  std::string result = ABase;
  // The number is appended to ABase and not to the last try: with "Query" and "Query_1" taken, the
  // result is "Query_2".
  for (int n = 1; components.FindByName(result); ++n) result = ABase + "_" + std::to_string(n);
  return result;
}

std::string ConnectionCaption(const rtl::TDBConnection* AConnection) {
  if (!AConnection || AConnection->DriverName().empty()) return "No Connection";
  return "(" + AConnection->DriverName() + ") " + AConnection->Params().Values("Server") + "." +
         AConnection->Params().Values("Database");
}
