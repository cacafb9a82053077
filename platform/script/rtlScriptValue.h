// The values scripts compute with and the host classes they reach. A value is an rtl::Variant or a
// reference to a host object (an instance and its declared class); the engine never owns or frees
// host objects, so an object handed to a script must live while the script can reach it.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>

#include "platform/base/rtlVariant.h"

namespace rtl {

class TScriptClass;

struct TScriptValue {
  TScriptValue() = default;
  TScriptValue(Variant AValue) : V(std::move(AValue)) {}
  // An object reference; a null AInstance is nil.
  TScriptValue(void* AInstance, const TScriptClass* AClass) : Instance(AInstance), Class(AClass) {}

  bool IsObject() const { return Class != nullptr; }
  // To Empty, letting go of any text buffer (stack slots must not keep large spare texts).
  void Clear() {
    V = Variant();
    Instance = nullptr;
    Class = nullptr;
  }

  Variant V;                           // the value when Class is null
  void* Instance = nullptr;            // the object, when Class is set
  const TScriptClass* Class = nullptr;
};

// Arguments of a host member or function; var arguments can be written through their pointers.
struct TScriptArgs {
  TScriptValue* const* Items = nullptr;
  int Count = 0;
  TScriptValue& operator[](int AIndex) const { return *Items[AIndex]; }
};

// Reads a property (AArgs are the index arguments of an indexed one) or calls a method.
using TScriptGetter =
    std::function<void(void* AInstance, const TScriptArgs& AArgs, TScriptValue& AResult)>;
using TScriptSetter =
    std::function<void(void* AInstance, const TScriptArgs& AArgs, const TScriptValue& AValue)>;
// A host function of the library or of the host; AArgs are as the script passed them.
using TScriptFunction = std::function<void(const TScriptArgs& AArgs, TScriptValue& AResult)>;

enum class TScriptMemberKind { Property, Method };

struct TScriptMember {
  std::string Name;
  TScriptMemberKind Kind = TScriptMemberKind::Property;
  int MinArgs = 0;  // index arguments of a property, arguments of a method
  int MaxArgs = 0;
  TScriptGetter Get;  // reads the property or runs the method
  TScriptSetter Set;  // empty: read-only
};

// A class declared by the host. Members are found by name ignoring ASCII case, in the class and
// then in its ancestors; the default property answers obj[...].
class TScriptClass {
 public:
  TScriptClass(std::string AName, const TScriptClass* AAncestor)
      : FName(std::move(AName)), FAncestor(AAncestor) {}
  TScriptClass(const TScriptClass&) = delete;
  TScriptClass& operator=(const TScriptClass&) = delete;

  const std::string& Name() const { return FName; }
  const TScriptClass* Ancestor() const { return FAncestor; }
  bool InheritsFrom(const TScriptClass* AClass) const;

  void AddProperty(const std::string& AName, TScriptGetter AGet, TScriptSetter ASet = {});
  // AParamCount index arguments; ADefault makes it the default property.
  void AddIndexedProperty(const std::string& AName, int AParamCount, TScriptGetter AGet,
                          TScriptSetter ASet = {}, bool ADefault = false);
  void AddMethod(const std::string& AName, int AMinArgs, int AMaxArgs, TScriptGetter ACall);

  // nullptr when neither the class nor an ancestor has the member.
  const TScriptMember* FindMember(std::string_view ALowerName) const;
  // The default property of the class or of its nearest ancestor that has one.
  const TScriptMember* DefaultMember() const;

 private:
  TScriptMember& Add(const std::string& AName);

  std::string FName;
  const TScriptClass* FAncestor;
  std::unordered_map<std::string, std::unique_ptr<TScriptMember>> FMembers;
  const TScriptMember* FDefault = nullptr;
};

// ASCII lower case: script names ignore case.
std::string ScriptLowerName(std::string_view AName);

}  // namespace rtl
