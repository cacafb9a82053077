// Streamed classes for the text-form tests: one component with a property of every kind, a
// published sub-object, a collection, and a child class.
#pragma once

#include <string>
#include <vector>

#include "platform/base/rtlComponent.h"
#include "platform/base/rtlVariant.h"
#include "platform/streaming/rtlCollection.h"

namespace sample {

// The enumerators count from 0 in this order: alNone 0, alTop 1, alClient 2. The name list given
// for Align in RegisterSampleClasses repeats the order, so a new or moved enumerator needs the
// same change there.
enum class TAlign { alNone, alTop, alClient };

class TFont : public rtl::TPersistent {
 public:
  const std::string& Name() const { return FName; }
  void SetName(const std::string& AName) { FName = AName; }
  int Size() const { return FSize; }
  void SetSize(int ASize) { FSize = ASize; }

 private:
  // Equals the default registered for Name, as 8 below does for Size, so a fresh font holds
  // default values throughout.
  std::string FName = "Sans";
  int FSize = 8;
};

class TParam : public rtl::TCollectionItem {
 public:
  const std::string& Name() const { return FName; }
  void SetName(const std::string& AName) { FName = AName; }
  const rtl::Variant& Value() const { return FValue; }
  void SetValue(const rtl::Variant& AValue) { FValue = AValue; }

 private:
  std::string FName;
  rtl::Variant FValue;
};

class TWidget : public rtl::TComponent {
 public:
  int Tag() const { return FTag; }
  void SetTag(int ATag) { FTag = ATag; }
  int64_t Big() const { return FBig; }
  void SetBig(int64_t ABig) { FBig = ABig; }
  uint8_t Small() const { return FSmall; }
  // The parameter is already a byte: a larger number passed from C++ is reduced modulo 256 before
  // it gets here, so 300 would be stored as 44.
  void SetSmall(uint8_t ASmall) { FSmall = ASmall; }
  double Ratio() const { return FRatio; }
  void SetRatio(double ARatio) { FRatio = ARatio; }
  bool Enabled() const { return FEnabled; }
  void SetEnabled(bool AEnabled) { FEnabled = AEnabled; }
  const std::string& Caption() const { return FCaption; }
  void SetCaption(const std::string& ACaption) { FCaption = ACaption; }
  TAlign Align() const { return FAlign; }
  void SetAlign(TAlign AAlign) { FAlign = AAlign; }
  unsigned Options() const { return FOptions; }
  void SetOptions(unsigned AOptions) { FOptions = AOptions; }
  const rtl::Variant& Value() const { return FValue; }
  void SetValue(const rtl::Variant& AValue) { FValue = AValue; }
  const std::vector<std::string>& Lines() const { return FLines; }
  void SetLines(const std::vector<std::string>& ALines) { FLines = ALines; }
  const std::vector<uint8_t>& Data() const { return FData; }
  void SetData(const std::vector<uint8_t>& AData) { FData = AData; }
  // Hands out the member itself by mutable reference, and there is no setter. Font is registered
  // through this getter alone, and Params works the same way.
  TFont& Font() { return FFont; }
  rtl::TCollectionOf<TParam>& Params() { return FParams; }

  int LoadedCount() const { return FLoadedCount; }
  // Counts the calls instead of setting a flag, so a test can tell one call from two.
  void Loaded() override { ++FLoadedCount; }

 private:
  int FTag = 0;
  int64_t FBig = 0;
  uint8_t FSmall = 0;
  double FRatio = 0;
  // The one scalar property whose starting value is not zero; the registered default is true as
  // well.
  bool FEnabled = true;
  std::string FCaption;
  TAlign FAlign = TAlign::alNone;
  unsigned FOptions = 0;
  rtl::Variant FValue;
  std::vector<std::string> FLines;
  std::vector<uint8_t> FData;
  TFont FFont;
  rtl::TCollectionOf<TParam> FParams;
  // Not registered as a property, so it is no part of the published state.
  int FLoadedCount = 0;
};

// Registered for its properties, not creatable by name.
class THidden : public TWidget {};

// Registers TFont, TParam, TWidget (creatable, as "TWidget"), TPanel (a creatable TWidget) and
// THidden (not creatable).
void RegisterSampleClasses();

class TPanel : public TWidget {
 public:
  int Columns() const { return FColumns; }
  void SetColumns(int AColumns) { FColumns = AColumns; }

 private:
  // Starts at 1, the same as the registered default for Columns.
  int FColumns = 1;
};

}  // namespace sample
