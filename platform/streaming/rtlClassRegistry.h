// The registry of streamed classes: per class its name, its parent, its published properties with
// their accessors, and for the classes registered by name a factory, so that the text-form reader
// creates only those. The same table serves writing, reading, copying and the property inspector.
// Classes are registered once at start-up; registering a class again replaces its entry.
#pragma once

#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeindex>
#include <unordered_map>
#include <variant>
#include <vector>

#include "platform/base/rtlComponent.h"
#include "platform/base/rtlExceptions.h"
#include "platform/base/rtlPersistent.h"
#include "platform/base/rtlVariant.h"

namespace rtl {

// A class that is not registered, or a registration that is not sound.
class EClassNotFound : public Exception {
 public:
  using Exception::Exception;
};

enum class TPropertyKind {
  pkInteger,  // int64_t within [Min, Max]
  pkFloat,    // double
  pkBoolean,  // bool
  pkString,   // std::string (UTF-8)
  pkEnum,     // int64_t ordinal into Names
  pkSet,      // int64_t mask: bit i is Names[i]
  pkVariant,  // Variant
  pkStrings,  // std::vector<std::string>
  pkBinary,   // std::vector<uint8_t>
  pkObject,   // a published sub-object (a collection too), reached through Object
};

using TPropertyValue = std::variant<int64_t, double, bool, std::string, Variant,
                                    std::vector<std::string>, std::vector<uint8_t>>;

struct TPropertyInfo {
  std::string Name;
  TPropertyKind Kind = TPropertyKind::pkInteger;
  int64_t Min = std::numeric_limits<int64_t>::min();
  int64_t Max = std::numeric_limits<int64_t>::max();
  std::vector<std::string> Names;
  // A property equal to its default is not written.
  std::optional<TPropertyValue> Default;
  // Every kind but pkObject: the value in the alternative its kind names.
  std::function<TPropertyValue(const TPersistent&)> Get;
  std::function<void(TPersistent&, const TPropertyValue&)> Set;
  // pkObject: the sub-object, or nullptr when there is none.
  std::function<TPersistent*(TPersistent&)> Object;
};

class TClassInfo {
 public:
  TClassInfo(std::string AClassName, std::type_index AType, std::optional<std::type_index> AParent);

  const std::string& ClassName() const { return FClassName; }
  // The registered parent class, or nullptr.
  const TClassInfo* Parent() const;
  // The parent's properties first, then the class's own, each in registration order.
  std::vector<const TPropertyInfo*> Properties() const;
  // Looked up ignoring ASCII case, the class's own first; nullptr on a miss.
  const TPropertyInfo* FindProperty(std::string_view AName) const;
  // Whether the reader may create the class by name (components only).
  bool Creatable() const { return static_cast<bool>(FFactory); }
  // Requires Creatable().
  std::unique_ptr<TComponent> Create() const { return FFactory(); }

 private:
  template <typename T>
  friend class TClassBuilder;
  friend class TClassRegistry;

  std::string FClassName;
  std::type_index FType;
  std::optional<std::type_index> FParent;
  std::vector<TPropertyInfo> FProperties;
  std::function<std::unique_ptr<TComponent>()> FFactory;
};

template <typename T>
class TClassBuilder;

class TClassRegistry {
 public:
  // The program's registry.
  static TClassRegistry& Global();

  // Registers T under AClassName (an identifier) with the properties added through the builder;
  // TParent's properties come first (TParent is void or a class registered before). Raises
  // EClassNotFound for a name that is no identifier or is held by another class.
  template <typename T, typename TParent = void>
  TClassBuilder<T> Register(std::string AClassName);

  // The entry of AObject's dynamic class, or nullptr.
  const TClassInfo* Find(const TPersistent& AObject) const;
  const TClassInfo* Find(std::type_index AType) const;
  // The entry of the class named AClassName (ASCII case ignored), or nullptr.
  const TClassInfo* FindByName(std::string_view AClassName) const;

 private:
  TClassInfo& Add(std::string AClassName, std::type_index AType,
                  std::optional<std::type_index> AParent);

  std::unordered_map<std::type_index, std::unique_ptr<TClassInfo>> FClasses;
};

// Adds T's properties. The accessor overloads take T's member functions; the value type of the
// getter picks the kind (bool, integers, floating point, std::string, Variant, string lists,
// byte vectors).
template <typename T>
class TClassBuilder {
 public:
  explicit TClassBuilder(TClassInfo& AInfo) : FInfo(AInfo) {}

  // Lets the reader create T by name.
  TClassBuilder& Creatable() {
    static_assert(std::is_base_of_v<TComponent, T>, "only components are created by name");
    FInfo.FFactory = [] { return std::unique_ptr<TComponent>(std::make_unique<T>()); };
    return *this;
  }

  template <typename G, typename S>
  TClassBuilder& Property(std::string AName, G (T::*AGet)() const, void (T::*ASet)(S)) {
    using V = std::remove_cv_t<std::remove_reference_t<G>>;
    TPropertyInfo info;
    info.Name = std::move(AName);
    info.Kind = KindOf<V>();
    if constexpr (std::is_integral_v<V> && !std::is_same_v<V, bool>) {
      info.Min = static_cast<int64_t>(std::numeric_limits<V>::min());
      info.Max = std::numeric_limits<V>::max() > static_cast<uint64_t>(INT64_MAX)
                     ? INT64_MAX
                     : static_cast<int64_t>(std::numeric_limits<V>::max());
    }
    info.Get = [AGet](const TPersistent& AObject) -> TPropertyValue {
      const V value = (static_cast<const T&>(AObject).*AGet)();
      if constexpr (std::is_integral_v<V> && !std::is_same_v<V, bool>) {
        return static_cast<int64_t>(value);
      } else if constexpr (std::is_floating_point_v<V>) {
        return static_cast<double>(value);
      } else {
        return value;
      }
    };
    info.Set = [ASet](TPersistent& AObject, const TPropertyValue& AValue) {
      T& object = static_cast<T&>(AObject);
      if constexpr (std::is_integral_v<V> && !std::is_same_v<V, bool>) {
        (object.*ASet)(static_cast<V>(std::get<int64_t>(AValue)));
      } else if constexpr (std::is_floating_point_v<V>) {
        (object.*ASet)(static_cast<V>(std::get<double>(AValue)));
      } else {
        (object.*ASet)(std::get<V>(AValue));
      }
    };
    return Add(std::move(info));
  }

  // An enumeration whose ordinals index ANames.
  template <typename E, typename S>
  TClassBuilder& Enum(std::string AName, E (T::*AGet)() const, void (T::*ASet)(S),
                      std::vector<std::string> ANames) {
    TPropertyInfo info;
    info.Name = std::move(AName);
    info.Kind = TPropertyKind::pkEnum;
    info.Min = 0;
    info.Max = static_cast<int64_t>(ANames.size()) - 1;
    info.Names = std::move(ANames);
    info.Get = [AGet](const TPersistent& AObject) -> TPropertyValue {
      return static_cast<int64_t>((static_cast<const T&>(AObject).*AGet)());
    };
    info.Set = [ASet](TPersistent& AObject, const TPropertyValue& AValue) {
      (static_cast<T&>(AObject).*ASet)(static_cast<E>(std::get<int64_t>(AValue)));
    };
    return Add(std::move(info));
  }

  // A set held as a mask of up to 64 members; bit i is ANames[i].
  template <typename M, typename S>
  TClassBuilder& Set(std::string AName, M (T::*AGet)() const, void (T::*ASet)(S),
                     std::vector<std::string> ANames) {
    static_assert(std::is_integral_v<M>);
    TPropertyInfo info;
    info.Name = std::move(AName);
    info.Kind = TPropertyKind::pkSet;
    info.Names = std::move(ANames);
    info.Get = [AGet](const TPersistent& AObject) -> TPropertyValue {
      return static_cast<int64_t>((static_cast<const T&>(AObject).*AGet)());
    };
    info.Set = [ASet](TPersistent& AObject, const TPropertyValue& AValue) {
      (static_cast<T&>(AObject).*ASet)(static_cast<M>(std::get<int64_t>(AValue)));
    };
    return Add(std::move(info));
  }

  // A published sub-object (a collection too) that T owns; its own class must be registered.
  template <typename O>
  TClassBuilder& Object(std::string AName, O& (T::*AGet)()) {
    static_assert(std::is_base_of_v<TPersistent, O>);
    TPropertyInfo info;
    info.Name = std::move(AName);
    info.Kind = TPropertyKind::pkObject;
    info.Object = [AGet](TPersistent& AObject) -> TPersistent* {
      return &(static_cast<T&>(AObject).*AGet)();
    };
    return Add(std::move(info));
  }

  // The last property added is not written while it equals ADefault. Raises EClassNotFound for a
  // Variant or object property: an Empty Variant is never written, and Variants compare loosely.
  TClassBuilder& Default(TPropertyValue ADefault) {
    TPropertyInfo& last = FInfo.FProperties.back();
    if (last.Kind == TPropertyKind::pkVariant || last.Kind == TPropertyKind::pkObject) {
      throw EClassNotFound("Property '" + last.Name + "' takes no default");
    }
    last.Default = std::move(ADefault);
    return *this;
  }

  // Raises EClassNotFound for a name that is no identifier or is already a property of T.
  TClassBuilder& Add(TPropertyInfo AInfo);

 private:
  template <typename V>
  static constexpr TPropertyKind KindOf() {
    if constexpr (std::is_same_v<V, bool>) {
      return TPropertyKind::pkBoolean;
    } else if constexpr (std::is_integral_v<V>) {
      return TPropertyKind::pkInteger;
    } else if constexpr (std::is_floating_point_v<V>) {
      return TPropertyKind::pkFloat;
    } else if constexpr (std::is_same_v<V, std::string>) {
      return TPropertyKind::pkString;
    } else if constexpr (std::is_same_v<V, Variant>) {
      return TPropertyKind::pkVariant;
    } else if constexpr (std::is_same_v<V, std::vector<std::string>>) {
      return TPropertyKind::pkStrings;
    } else {
      static_assert(std::is_same_v<V, std::vector<uint8_t>>, "no property kind for this type");
      return TPropertyKind::pkBinary;
    }
  }

  TClassInfo& FInfo;
};

// Whether AText is a Pascal identifier: a letter or "_", then letters, digits and "_".
bool IsValidIdent(std::string_view AText);
// Whether C may start one: an ASCII letter or "_".
bool IsIdentStart(char C);
// ASCII case ignored.
bool SameIdent(std::string_view A, std::string_view B);

template <typename T, typename TParent>
TClassBuilder<T> TClassRegistry::Register(std::string AClassName) {
  static_assert(std::is_base_of_v<TPersistent, T>);
  std::optional<std::type_index> parent;
  if constexpr (!std::is_void_v<TParent>) {
    static_assert(std::is_base_of_v<TParent, T>);
    parent = std::type_index(typeid(TParent));
  }
  return TClassBuilder<T>(Add(std::move(AClassName), std::type_index(typeid(T)), parent));
}

template <typename T>
TClassBuilder<T>& TClassBuilder<T>::Add(TPropertyInfo AInfo) {
  if (!IsValidIdent(AInfo.Name)) {
    throw EClassNotFound("'" + AInfo.Name + "' is not a valid property name");
  }
  for (const TPropertyInfo& p : FInfo.FProperties) {
    if (SameIdent(p.Name, AInfo.Name)) {
      throw EClassNotFound("Property '" + AInfo.Name + "' of " + FInfo.ClassName() +
                           " is registered twice");
    }
  }
  FInfo.FProperties.push_back(std::move(AInfo));
  return *this;
}

}  // namespace rtl
