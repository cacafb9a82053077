/*
 * Builds the member tables of host classes and answers lookups by name or for the default
 * property. The adding methods fill only the class's own table, keyed by lower-case name. Lookups
 * walk from the class up through its ancestors, so a descendant's member hides an inherited one of
 * the same name.
 */
#include "platform/script/rtlScriptValue.h"

#include "platform/base/rtlExceptions.h"

namespace rtl {

std::string ScriptLowerName(std::string_view AName) {
  std::string LResult(AName);
  for (char& c : LResult)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return LResult;
}

bool TScriptClass::InheritsFrom(const TScriptClass* AClass) const {
  for (const TScriptClass* c = this; c; c = c->FAncestor)
    if (c == AClass) return true;
  return false;
}

// Destroys any member held under the same name, so a pointer FindMember returned for it earlier is
// no longer valid.
TScriptMember& TScriptClass::Add(const std::string& AName) {
  auto& LSlot = FMembers[ScriptLowerName(AName)];
  // Declaring a member again replaces it, as a host that declares its model twice expects.
  if (LSlot && FDefault == LSlot.get()) FDefault = nullptr;
  LSlot = std::make_unique<TScriptMember>();
  LSlot->Name = AName;
  return *LSlot;
}

void TScriptClass::AddProperty(const std::string& AName, TScriptGetter AGet, TScriptSetter ASet) {
  TScriptMember& m = Add(AName);
  m.Get = std::move(AGet);
  m.Set = std::move(ASet);
}

void TScriptClass::AddIndexedProperty(const std::string& AName, int AParamCount, TScriptGetter AGet,
                                      TScriptSetter ASet, bool ADefault) {
  // Checked before Add, so a refused call leaves an existing member of that name in place.
  if (AParamCount < 1) throw Exception("An indexed property needs an index: " + AName);
  TScriptMember& m = Add(AName);
  m.MinArgs = m.MaxArgs = AParamCount;
  m.Get = std::move(AGet);
  m.Set = std::move(ASet);
  // The member lives on the heap, so this pointer survives a rehash of FMembers; a later default
  // replaces it.
  if (ADefault) FDefault = &m;
}

void TScriptClass::AddMethod(const std::string& AName, int AMinArgs, int AMaxArgs,
                             TScriptGetter ACall) {
  TScriptMember& m = Add(AName);
  m.Kind = TScriptMemberKind::Method;
  m.MinArgs = AMinArgs;
  m.MaxArgs = AMaxArgs;
  m.Get = std::move(ACall);
}

// Expects a name already in lower case: "Count" would miss the key "count".
const TScriptMember* TScriptClass::FindMember(std::string_view ALowerName) const {
  for (const TScriptClass* c = this; c; c = c->FAncestor) {
    auto it = c->FMembers.find(std::string(ALowerName));
    if (it != c->FMembers.end()) return it->second.get();
  }
  return nullptr;
}

const TScriptMember* TScriptClass::DefaultMember() const {
  for (const TScriptClass* c = this; c; c = c->FAncestor)
    if (c->FDefault) return c->FDefault;
  return nullptr;
}

}  // namespace rtl
