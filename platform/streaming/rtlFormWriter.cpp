/*
 * Builds a TFormObject tree from a live component and hands it to PrintFormText. ComponentToForm
 * takes the component's registered class, has AddProperties turn its property values into
 * TFormValue nodes, then recurses into the owned components. AddProperties calls itself with a
 * longer name prefix for sub-objects and goes through CollectionValue for collections, whose items
 * come back to it with an empty prefix. Nothing is kept between calls, and one unregistered class
 * ends the whole conversion with an exception.
 */
#include "platform/streaming/rtlFormWriter.h"

#include <charconv>
#include <cmath>

#include "platform/streaming/rtlClassRegistry.h"
#include "platform/streaming/rtlCollection.h"

namespace rtl {

namespace {

using TKind = TFormValue::TKind;

// Throws instead of returning null, so callers use the result unchecked. The lookup and the name
// in the message both go by the object itself, not by the static type of the reference.
const TClassInfo& ClassOf(const TPersistent& AObject) {
  const TClassInfo* info = TClassRegistry::Global().Find(AObject);
  if (!info) {
    throw EClassNotFound(std::string("Class ") + typeid(AObject).name() + " is not registered");
  }
  return *info;
}

TFormValue Ident(std::string AName) {
  TFormValue v;
  v.Kind = TKind::vkIdent;
  v.Text = std::move(AName);
  return v;
}

// The shortest text that reads back to the same value, always with a "." or an exponent so that
// it reads as a float.
TFormValue Float(double AValue, char ASuffix) {
  TFormValue v;
  v.Kind = TKind::vkFloat;
  v.Suffix = ASuffix;
  v.Float = AValue;
  if (std::isnan(AValue)) {
    v.Text = "NAN";
    v.Suffix = 0;  // the identifiers carry no type
  } else if (std::isinf(AValue)) {
    v.Text = AValue < 0 ? "-INF" : "INF";
    v.Suffix = 0;
  } else {
    char buffer[64];
    // A single is narrowed first so that its own shortest text is found: 0.1f held in a double
    // would print as 0.10000000149011612, as a float it prints as 0.1.
    const auto result = ASuffix == 's'
                            ? std::to_chars(buffer, buffer + sizeof buffer, static_cast<float>(AValue))
                            : std::to_chars(buffer, buffer + sizeof buffer, AValue);
    v.Text.assign(buffer, result.ptr);
    // 5 prints as "5" and becomes "5.0"; "1e+22" already reads as a float and stays.
    if (v.Text.find_first_of(".e") == std::string::npos) v.Text += ".0";
  }
  return v;
}

TFormValue Integer(int64_t AValue) {
  TFormValue v;
  v.Kind = TKind::vkInteger;
  v.Integer = AValue;
  return v;
}

TFormValue String(std::string AText) {
  TFormValue v;
  v.Kind = TKind::vkString;
  v.Text = std::move(AText);
  return v;
}

// False for Empty, which is not written.
bool VariantValue(const Variant& AValue, TFormValue& AOut) {
  switch (AValue.VarType()) {
    case varEmpty:
      return false;
    case varNull:
      AOut = Ident("Null");
      return true;
    case varBoolean:
      AOut = Ident(AValue.RawBoolean() ? "True" : "False");
      return true;
    case varSingle:
      AOut = Float(AValue.RawSingle(), 's');
      return true;
    case varCurrency: {
      // The text is made from the raw integer without passing through a double, so AOut.Float is
      // not set here; the Text is what counts.
      AOut.Kind = TKind::vkFloat;
      AOut.Suffix = 'c';
      AOut.Text = CurrencyLiteral(AValue.RawInt64());
      return true;
    }
    case varDate:
      AOut = Float(AValue.RawDouble(), 'd');
      return true;
    case varSQLTimeStamp:
      // Written with the same suffix as varDate, so the text does not tell the two types apart.
      AOut = Float(AValue.AsDate(), 'd');
      return true;
    case varString:
    case varOleStr:
      AOut = String(AValue.AsString());
      return true;
    case varArray: {
      AOut.Kind = TKind::vkList;
      for (size_t i = 0; i < AValue.ArrayCount(); ++i) {
        TFormValue item;
        // An Empty element must still hold its place: (1, Empty, 3) gives 1, Unassigned, 3.
        // Skipping it would move 3 to index 1.
        if (!VariantValue(AValue[i], item)) item = Ident("Unassigned");
        AOut.Items.push_back(std::move(item));
      }
      return true;
    }
    case varUInt64:
      // Values above INT64_MAX would turn negative in the signed Integer node, so they are written
      // as a float, with the precision of a double.
      if (AValue.RawUInt64() > static_cast<uint64_t>(INT64_MAX)) {
        AOut = Float(AValue.AsDouble(), 0);
        return true;
      }
      AOut = Integer(static_cast<int64_t>(AValue.RawUInt64()));
      return true;
    default:
      if (AValue.IsOrdinal()) {
        AOut = Integer(AValue.AsInt64());
      } else {
        AOut = Float(AValue.AsDouble(), 0);
      }
      return true;
  }
}

// Declared ahead because CollectionValue and AddProperties call each other.
void AddProperties(TPersistent& AObject, const std::string& APrefix,
                   std::vector<TFormProperty>& AOut);

TFormValue CollectionValue(TCollection& ACollection) {
  TFormValue v;
  v.Kind = TKind::vkCollection;
  for (int i = 0; i < ACollection.Count(); ++i) {
    TFormItem item;
    // Names inside an item are relative to it, hence the empty prefix. An item whose properties
    // are all at their defaults still adds an element, so the item count is kept.
    AddProperties(ACollection.Items(i), "", item.Properties);
    v.Elements.push_back(std::move(item));
  }
  return v;
}

void AddProperties(TPersistent& AObject, const std::string& APrefix,
                   std::vector<TFormProperty>& AOut) {
  for (const TPropertyInfo* p : ClassOf(AObject).Properties()) {
    const std::string name = APrefix + p->Name;
    if (p->Kind == TPropertyKind::pkObject) {
      TPersistent* object = p->Object(AObject);
      // A null sub-object and an empty collection leave no entry at all.
      if (!object) continue;
      if (auto* collection = dynamic_cast<TCollection*>(object)) {
        if (collection->Count() == 0) continue;
        AOut.push_back({name, CollectionValue(*collection), 0});
      } else {
        // The sub-object's properties land in the same flat list: Size inside Font becomes
        // "Font.Size".
        AddProperties(*object, name + ".", AOut);
      }
      continue;
    }
    const TPropertyValue value = p->Get(AObject);
    // A property without a registered default is not compared and goes on to be written.
    if (p->Default && *p->Default == value) continue;
    TFormValue v;
    switch (p->Kind) {
      case TPropertyKind::pkInteger:
        v = Integer(std::get<int64_t>(value));
        break;
      case TPropertyKind::pkFloat:
        v = Float(std::get<double>(value), 0);
        break;
      case TPropertyKind::pkBoolean:
        v = Ident(std::get<bool>(value) ? "True" : "False");
        break;
      case TPropertyKind::pkString:
        v = String(std::get<std::string>(value));
        break;
      case TPropertyKind::pkEnum: {
        const int64_t ordinal = std::get<int64_t>(value);
        // The ordinal indexes Names directly, so with three names only 0 to 2 pass.
        if (ordinal < 0 || ordinal >= static_cast<int64_t>(p->Names.size())) {
          throw EListError("Property " + name + " holds no value of its enumeration");
        }
        v = Ident(p->Names[ordinal]);
        break;
      }
      case TPropertyKind::pkSet: {
        const auto mask = static_cast<uint64_t>(std::get<int64_t>(value));
        v.Kind = TKind::vkSet;
        // Bit i stands for Names[i]: mask 5 writes Names[0] and Names[2]. The limit of 64 is
        // needed because shifting a 64-bit value by 64 or more is undefined.
        for (size_t i = 0; i < p->Names.size() && i < 64; ++i) {
          if ((mask >> i) & 1) v.Names.push_back(p->Names[i]);
        }
        break;
      }
      case TPropertyKind::pkVariant:
        // This continues the property loop, not the switch, so an Empty variant adds no entry.
        if (!VariantValue(std::get<Variant>(value), v)) continue;
        break;
      case TPropertyKind::pkStrings:
        v.Kind = TKind::vkList;
        for (const std::string& line : std::get<std::vector<std::string>>(value)) {
          v.Items.push_back(String(line));
        }
        break;
      case TPropertyKind::pkBinary:
        v.Kind = TKind::vkBinary;
        v.Bytes = std::get<std::vector<uint8_t>>(value);
        break;
      // Objects were dealt with before the switch and do not get here.
      case TPropertyKind::pkObject:
        break;
    }
    AOut.push_back({name, std::move(v), 0});
  }
}

}  // namespace

TFormObject ComponentToForm(TComponent& AComponent) {
  TFormObject form;
  form.Name = AComponent.Name();
  form.ClassName = ClassOf(AComponent).ClassName();
  AddProperties(AComponent, "", form.Properties);
  for (int i = 0; i < AComponent.ComponentCount(); ++i) {
    // Each level of ownership is one level of recursion; children keep the order of Components.
    form.Children.push_back(ComponentToForm(*AComponent.Components(i)));
  }
  return form;
}

std::string WriteComponentText(TComponent& AComponent) {
  return PrintFormText(ComponentToForm(AComponent));
}

}  // namespace rtl
