/*
 * Maps C++ types to class descriptions and finds them by type or by name. Registration goes
 * through Add, which checks the name and the parent before storing an entry; the builder then
 * fills in that entry. An entry refers to its parent by type, so inherited properties are resolved
 * through the global registry on each query.
 */
#include "platform/streaming/rtlClassRegistry.h"

namespace rtl {

namespace {

char AsciiLower(char C) { return C >= 'A' && C <= 'Z' ? static_cast<char>(C - 'A' + 'a') : C; }

}  // namespace

bool IsIdentStart(char C) { return (C >= 'A' && C <= 'Z') || (C >= 'a' && C <= 'z') || C == '_'; }

// "Item1" passes, while "1Item" fails on its first character.
bool IsValidIdent(std::string_view AText) {
  if (AText.empty() || !IsIdentStart(AText[0])) return false;
  for (char c : AText) {
    if (!IsIdentStart(c) && !(c >= '0' && c <= '9')) return false;
  }
  return true;
}

bool SameIdent(std::string_view A, std::string_view B) {
  if (A.size() != B.size()) return false;
  for (size_t i = 0; i < A.size(); ++i) {
    if (AsciiLower(A[i]) != AsciiLower(B[i])) return false;
  }
  return true;
}

TClassInfo::TClassInfo(std::string AClassName, std::type_index AType,
                       std::optional<std::type_index> AParent)
    : FClassName(std::move(AClassName)), FType(AType), FParent(AParent) {}

const TClassInfo* TClassInfo::Parent() const {
  return FParent ? TClassRegistry::Global().Find(*FParent) : nullptr;
}

// The pointers lead into the FProperties vectors, so adding a property or registering a class of
// the chain again can invalidate them.
std::vector<const TPropertyInfo*> TClassInfo::Properties() const {
  std::vector<const TPropertyInfo*> result;
  if (const TClassInfo* parent = Parent()) result = parent->Properties();
  for (const TPropertyInfo& p : FProperties) result.push_back(&p);
  return result;
}

const TPropertyInfo* TClassInfo::FindProperty(std::string_view AName) const {
  for (const TClassInfo* info = this; info; info = info->Parent()) {
    for (const TPropertyInfo& p : info->FProperties) {
      if (SameIdent(p.Name, AName)) return &p;
    }
  }
  return nullptr;
}

TClassRegistry& TClassRegistry::Global() {
  static TClassRegistry registry;
  return registry;
}

// Matches the exact class: an unregistered descendant gives nullptr, not its ancestor's entry.
const TClassInfo* TClassRegistry::Find(const TPersistent& AObject) const {
  return Find(std::type_index(typeid(AObject)));
}

const TClassInfo* TClassRegistry::Find(std::type_index AType) const {
  auto it = FClasses.find(AType);
  return it == FClasses.end() ? nullptr : it->second.get();
}

// The map has no fixed order, but Add keeps names unique ignoring case, so at most one entry
// matches.
const TClassInfo* TClassRegistry::FindByName(std::string_view AClassName) const {
  for (const auto& [type, info] : FClasses) {
    if (SameIdent(info->ClassName(), AClassName)) return info.get();
  }
  return nullptr;
}

TClassInfo& TClassRegistry::Add(std::string AClassName, std::type_index AType,
                                std::optional<std::type_index> AParent) {
  if (!IsValidIdent(AClassName)) {
    throw EClassNotFound("'" + AClassName + "' is not a valid class name");
  }
  const TClassInfo* named = FindByName(AClassName);
  if (named && named->FType != AType) {
    throw EClassNotFound("Class name '" + AClassName + "' is registered for another class");
  }
  if (AParent && !Find(*AParent)) {
    throw EClassNotFound("The parent of " + AClassName + " is not registered");
  }
  auto info = std::make_unique<TClassInfo>(std::move(AClassName), AType, AParent);
  // The object keeps its heap address when the pointer moves into the map, so the reference stays
  // valid until the type is registered again.
  TClassInfo& result = *info;
  FClasses[AType] = std::move(info);
  return result;
}

}  // namespace rtl
