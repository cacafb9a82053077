// A small open cube for the slice tests: sales rows with a region, a product, a quantity, a
// price and a year, loaded from an in-memory dataset.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>

#include "cube_store/cube/fcxCube.h"
#include "cube_store/cube/fcxFields.h"
#include "cube_store/dictionary/fcxBaseUniqueValues.h"
#include "cube_store/dictionary/fcxGroupManager.h"
#include "platform/data/rtlMemDataSet.h"
#include "tests/cube_store/support/fcxMemTestCube.h"

class TfcxSliceTestCube : public TfcxMemTestCube {
 public:
  // Fields in cube order: region, product, qty, price, year. Open unless AOpen is false.
  explicit TfcxSliceTestCube(bool AOpen = true)
      : TfcxMemTestCube(
            [](rtl::TMemDataSet& AData) {
              AData.AddFieldDef("region", rtl::ftString, 20);
              AData.AddFieldDef("product", rtl::ftString, 20);
              AData.AddFieldDef("qty", rtl::ftInteger);
              AData.AddFieldDef("price", rtl::ftFloat);
              AData.AddFieldDef("year", rtl::ftInteger);
              AData.CreateDataSet();
              AData.AppendRecord({"north", "pear", int32_t(5), 1.5, int32_t(2023)});
              AData.AppendRecord({"south", "apple", int32_t(3), 2.25, int32_t(2024)});
              AData.AppendRecord({"east", "pear", int32_t(7), 0.5, int32_t(2024)});
              AData.AppendRecord({"north", "plum", int32_t(1), 3.0, int32_t(2023)});
            },
            AOpen) {}

  // Puts the values AValues of top-level field AField into its group ACaption, made when new.
  void Group(int AField, const std::string& ACaption, std::initializer_list<const char*> AValues) {
    auto& LField = static_cast<TfcxCommonUVField&>(*Cube().Fields().GetItem(AField));
    LField.SetCanGroup(true);
    TfcxCommonGroupManager& LGroups = LField.UniqueValues()->GroupManager();
    const int LGroup = LGroups.CreateGroup(ACaption).Index;
    for (const char* LValue : AValues) LGroups.AddUVValueInGroup(rtl::Variant(LValue), LGroup);
  }

  // Appends an attribute sub-field AName to top-level field AMaster; returns it.
  TfcxCommonField* AddAttribute(int AMaster, const std::string& AName) {
    auto& LMaster = static_cast<TfcxCommonUVField&>(*Cube().Fields().GetItem(AMaster));
    TfcxFieldProperties LProperties;
    LProperties.CubeFieldName = AName;
    LProperties.CubeFieldDisplayLabel = AName;
    LProperties.DataType = fcdt_String;
    const int LIndex = LMaster.Fields()->AddAttributeStreamField(LProperties, fcxsft_Custom);
    return LMaster.Fields()->GetItem(LIndex);
  }
};
