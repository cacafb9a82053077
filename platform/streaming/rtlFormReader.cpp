/*
 * Applies a parsed form tree to live components. TReader empties the root, then walks the tree:
 * each object's properties are set before its children are created, and property values pass
 * through ToPropertyValue, which checks them against the registered property kind. Components are
 * collected in FLoaded along the way and notified once the whole tree is read. Handled wraps the
 * single steps, so one bad property or child does not stop the rest.
 */
#include "platform/streaming/rtlFormReader.h"

#include <new>

#include "platform/streaming/rtlClassRegistry.h"
#include "platform/streaming/rtlCollection.h"

namespace rtl {

namespace {

using TKind = TFormValue::TKind;

bool IdentIs(const TFormValue& AValue, std::string_view AName) {
  return AValue.Kind == TKind::vkIdent && SameIdent(AValue.Text, AName);
}

// Chooses the variant type from the value's form alone, as no declared type exists here. Sets,
// collections, binary data and other identifiers give false.
bool ToVariant(const TFormValue& AValue, Variant& AOut) {
  switch (AValue.Kind) {
    case TKind::vkInteger:
      // 2147483647 becomes a 32-bit variant, 2147483648 a 64-bit one.
      if (AValue.Integer >= INT32_MIN && AValue.Integer <= INT32_MAX) {
        AOut = Variant(static_cast<int32_t>(AValue.Integer));
      } else {
        AOut = Variant(AValue.Integer);
      }
      return true;
    case TKind::vkFloat:
      switch (AValue.Suffix) {
        case 's':
          AOut = Variant(static_cast<float>(AValue.Float));
          return true;
        case 'c': {
          int64_t scaled;
          // The text is scaled digit by digit, so 12.5 gives exactly 125000. A literal with an
          // exponent, such as 1e3, is refused there and goes through the double.
          if (ParseCurrencyLiteral(AValue.Text, scaled)) {
            AOut = Variant::FromCurrency(scaled);
          } else {
            AOut = Variant::FromCurrencyDouble(AValue.Float);
          }
          return true;
        }
        case 'd':
          AOut = Variant::FromDate(AValue.Float);
          return true;
        default:
          AOut = Variant(AValue.Float);
          return true;
      }
    case TKind::vkString:
      AOut = Variant(AValue.Text);
      return true;
    case TKind::vkIdent:
      if (IdentIs(AValue, "Null")) {
        AOut = Variant::Null();
      } else if (IdentIs(AValue, "Unassigned")) {
        AOut = Variant();
      } else if (IdentIs(AValue, "True") || IdentIs(AValue, "False")) {
        AOut = Variant(IdentIs(AValue, "True"));
      } else {
        return false;
      }
      return true;
    case TKind::vkList: {
      std::vector<Variant> items(AValue.Items.size());
      for (size_t i = 0; i < items.size(); ++i) {
        // One element that does not convert fails the whole list, at whatever depth it sits.
        if (!ToVariant(AValue.Items[i], items[i])) return false;
      }
      AOut = Variant::ArrayOf(std::move(items));
      return true;
    }
    default:
      return false;
  }
}

int IndexOfName(const std::vector<std::string>& ANames, std::string_view AName) {
  for (size_t i = 0; i < ANames.size(); ++i) {
    if (SameIdent(ANames[i], AName)) return static_cast<int>(i);
  }
  return -1;
}

// False when AValue does not fit the property.
bool ToPropertyValue(const TPropertyInfo& AInfo, const TFormValue& AValue, TPropertyValue& AOut) {
  // AOut is assigned only on success, so a caller must not use it after false.
  switch (AInfo.Kind) {
    case TPropertyKind::pkInteger:
      // Both bounds are inclusive, and a float is refused even when it is whole: 3.0 does not fit
      // an integer property.
      if (AValue.Kind != TKind::vkInteger || AValue.Integer < AInfo.Min ||
          AValue.Integer > AInfo.Max) {
        return false;
      }
      AOut = AValue.Integer;
      return true;
    case TPropertyKind::pkFloat:
      // Whole numbers may be written without a fraction, so 2 is accepted as 2.0.
      if (AValue.Kind == TKind::vkInteger) {
        AOut = static_cast<double>(AValue.Integer);
        return true;
      }
      if (AValue.Kind != TKind::vkFloat) return false;
      AOut = AValue.Float;
      return true;
    case TPropertyKind::pkBoolean:
      if (!IdentIs(AValue, "True") && !IdentIs(AValue, "False")) return false;
      AOut = IdentIs(AValue, "True");
      return true;
    case TPropertyKind::pkString:
      if (AValue.Kind != TKind::vkString) return false;
      AOut = AValue.Text;
      return true;
    case TPropertyKind::pkEnum: {
      // The ordinal is the name's position in AInfo.Names, so the order of that list defines the
      // stored number.
      const int ordinal = AValue.Kind == TKind::vkIdent ? IndexOfName(AInfo.Names, AValue.Text) : -1;
      if (ordinal < 0) return false;
      AOut = static_cast<int64_t>(ordinal);
      return true;
    }
    case TPropertyKind::pkSet: {
      if (AValue.Kind != TKind::vkSet) return false;
      uint64_t mask = 0;
      for (const std::string& name : AValue.Names) {
        const int bit = IndexOfName(AInfo.Names, name);
        // A shift by 64 or more is undefined, so only the first 64 names can be members. The
        // second and fourth names together set bits 1 and 3, a mask of 10.
        if (bit < 0 || bit >= 64) return false;
        mask |= uint64_t{1} << bit;
      }
      AOut = static_cast<int64_t>(mask);
      return true;
    }
    case TPropertyKind::pkVariant: {
      Variant v;
      if (!ToVariant(AValue, v)) return false;
      AOut = std::move(v);
      return true;
    }
    case TPropertyKind::pkStrings: {
      if (AValue.Kind != TKind::vkList) return false;
      std::vector<std::string> lines;
      for (const TFormValue& item : AValue.Items) {
        if (item.Kind != TKind::vkString) return false;
        lines.push_back(item.Text);
      }
      AOut = std::move(lines);
      return true;
    }
    case TPropertyKind::pkBinary:
      if (AValue.Kind != TKind::vkBinary) return false;
      AOut = AValue.Bytes;
      return true;
    case TPropertyKind::pkObject:
      // ReadProperty deals with objects before it asks for a conversion.
      return false;
  }
  return false;
}

class TReader {
 public:
  void ReadRoot(const TFormObject& AForm, TComponent& ARoot) {
    while (ARoot.ComponentCount() > 0) {
      // Taking the last component each time makes the count fall until the loop ends.
      ARoot.RemoveComponent(ARoot.Components(ARoot.ComponentCount() - 1));
    }
    // A refused name costs only the rename; the root keeps its old name and is still read.
    if (!AForm.Name.empty() && AForm.Name != ARoot.Name()) {
      Handled([&] { ARoot.SetName(AForm.Name); });
    }
    FLoaded.push_back(&ARoot);
    ReadObject(AForm, ARoot);
    // Runs after the whole tree is in place, so a component can rely on others that come later in
    // the text. These calls are outside Handled: an exception here reaches the caller.
    for (TComponent* component : FLoaded) component->Loaded();
  }

 private:
  // Runs AStep; a failure of it is skipped, as reading goes on.
  template <typename F>
  static void Handled(F&& AStep) {
    try {
      AStep();
    } catch (const std::bad_alloc&) {
      throw;
    } catch (const std::exception&) {
    }
  }

  void ReadObject(const TFormObject& AForm, TComponent& AComponent) {
    ReadProperties(AForm.Properties, AComponent);
    for (const TFormObject& child : AForm.Children) ReadChild(child, AComponent);
  }

  void ReadChild(const TFormObject& AForm, TComponent& AParent) {
    if (AForm.Kind == TFormObject::TKind::okInherited) {
      // An inherited entry changes a component the parent already has and creates nothing; without
      // a match its whole subtree is skipped.
      TComponent* existing = AForm.Name.empty() ? nullptr : AParent.FindComponent(AForm.Name);
      if (existing) ReadObject(AForm, *existing);
      return;
    }
    const TClassInfo* info = TClassRegistry::Global().FindByName(AForm.ClassName);
    if (!info || !info->Creatable()) return;
    TComponent* child = nullptr;
    // The name is set before insertion. If either step throws, child stays null, the unique
    // pointer frees a component not yet handed over, and the subtree is skipped.
    Handled([&] {
      std::unique_ptr<TComponent> created = info->Create();
      created->SetName(AForm.Name);
      child = AParent.InsertComponent(std::move(created));
    });
    if (!child) return;
    // Recorded before its own children are read, which puts parents ahead of children in FLoaded.
    FLoaded.push_back(child);
    ReadObject(AForm, *child);
  }

  void ReadProperties(const std::vector<TFormProperty>& AProperties, TPersistent& AObject) {
    for (const TFormProperty& p : AProperties) {
      Handled([&] { ReadProperty(p.Name, p.Value, AObject); });
    }
  }

  void ReadProperty(std::string_view APath, const TFormValue& AValue, TPersistent& AObject) {
    const TClassInfo* info = TClassRegistry::Global().Find(AObject);
    if (!info) return;
    const size_t dot = APath.find('.');
    // For "Sub.Width" this looks up "Sub" and the recursion goes on with "Width" on the
    // sub-object. Without a dot, substr takes the whole path.
    const TPropertyInfo* property = info->FindProperty(APath.substr(0, dot));
    if (!property) return;
    if (property->Kind == TPropertyKind::pkObject) {
      TPersistent* object = property->Object(AObject);
      if (!object) return;
      if (dot != std::string_view::npos) {
        ReadProperty(APath.substr(dot + 1), AValue, *object);
      } else if (auto* collection = dynamic_cast<TCollection*>(object);
                 collection && AValue.Kind == TKind::vkCollection) {
        // Items from the text replace the existing ones. Each property of an item is handled on
        // its own, but a throw from Add ends the collection at that point.
        collection->Clear();
        for (const TFormItem& element : AValue.Elements) {
          ReadProperties(element.Properties, collection->Add());
        }
      }
      return;
    }
    TPropertyValue value;
    // A path that still has a dot here names a part of something that is no object, and is
    // ignored.
    if (dot == std::string_view::npos && ToPropertyValue(*property, AValue, value)) {
      property->Set(AObject, value);
    }
  }

  std::vector<TComponent*> FLoaded;
};

}  // namespace

// A new reader for each call starts with an empty FLoaded.
void FormToComponent(const TFormObject& AForm, TComponent& ARoot) {
  TReader().ReadRoot(AForm, ARoot);
}

void ReadComponentText(std::string_view AText, TComponent& ARoot) {
  FormToComponent(ParseFormText(AText), ARoot);
}

}  // namespace rtl
