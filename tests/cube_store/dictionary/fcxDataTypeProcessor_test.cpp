/*
 * Checks the lookup from a data type to its processor class and variant type, then runs a
 * processor created without an owner. Each table row drives the same steps: find the class, create
 * a processor from it, add one entry and remove it again. The closing checks cover text, where two
 * classes share one data type.
 */
#include "cube_store/dictionary/fcxDataTypeProcessor.h"

#include <gtest/gtest.h>

#include "cube_store/dictionary/fcxTextDTP.h"

namespace {

struct TClassCase {
  TfcxDataType Type;
  TfcxDataType ClassType;  // the DataType of the processor class
  uint16_t VarType;
};

// Class and type differ just for fcdt_Error, which falls back to the fcdt_NotImplemented class.
// Variant types are shared more widely: the date and time types all give varDate, and BCD and
// currency give varDouble.
const TClassCase CClasses[] = {
    {fcdt_Error, fcdt_NotImplemented, 0x000A},
    {fcdt_NotImplemented, fcdt_NotImplemented, 0x000A},
    {fcdt_Integer, fcdt_Integer, rtl::varInteger},
    {fcdt_Byte, fcdt_Byte, rtl::varByte},
    {fcdt_Word, fcdt_Word, rtl::varWord},
    {fcdt_DateTime, fcdt_DateTime, rtl::varDate},
    {fcdt_Date, fcdt_Date, rtl::varDate},
    {fcdt_Time, fcdt_Time, rtl::varDate},
    {fcdt_SmallInteger, fcdt_SmallInteger, rtl::varSmallint},
    {fcdt_LargeInteger, fcdt_LargeInteger, rtl::varInt64},
    {fcdt_Double, fcdt_Double, rtl::varDouble},
    {fcdt_BCD, fcdt_BCD, rtl::varDouble},
    {fcdt_String, fcdt_String, rtl::varString},
    {fcdt_WideString, fcdt_WideString, rtl::varOleStr},
    {fcdt_Boolean, fcdt_Boolean, rtl::varBoolean},
    {fcdt_Currency, fcdt_Currency, rtl::varDouble},
    {fcdt_TimeStamp, fcdt_TimeStamp, rtl::varDate},
    {fcdt_Single, fcdt_Single, rtl::varSingle},
    {fcdt_ShortInteger, fcdt_ShortInteger, rtl::varShortInt},
};

TEST(DataTypeProcessor, ClassAndVariantTypeOfEveryDataType) {
  for (const TClassCase& C : CClasses) {
    const TfcxDataTypeProcessorClass& LClass = fcxDataTypeProcessorClass(C.Type);
    EXPECT_EQ(LClass.DataType, C.ClassType) << C.Type;
    EXPECT_EQ(fcxVarTypeOfDataType(C.Type), C.VarType) << C.Type;
    // A processor on its own has no null entry, no null caption and keeps case.
    std::unique_ptr<TfcxDataTypeProcessor> LProcessor = LClass.Create(nullptr);
    EXPECT_EQ(LProcessor->DataType(), C.ClassType);
    EXPECT_EQ(&LProcessor->ProcessorClass(), &LClass);
    // A null raw value still creates an entry here, yet IsNull is false for it, because being null
    // depends on a null entry that a processor on its own does not have.
    const TfcxCommonUV LEntry = LProcessor->NewUValue(TfcxRawValue());
    EXPECT_FALSE(LProcessor->IsNull(LEntry));
    EXPECT_EQ(LProcessor->NullCaption(), "");
    EXPECT_FALSE(LProcessor->IgnoreCase());
    // Cutting back to zero entries removes the one just made.
    LProcessor->TruncateEntries(0);
    EXPECT_EQ(LProcessor->EntryCount(), 0);
  }
  // Both text classes report fcdt_String, so the data type cannot tell them apart. Comparing
  // addresses shows which of the two the lookup picks.
  EXPECT_EQ(&fcxDataTypeProcessorClass(fcdt_String), &TfcxUTF8StringDTP::Class());
  EXPECT_NE(&TfcxStringDTP::Class(), &TfcxUTF8StringDTP::Class());
  EXPECT_EQ(TfcxStringDTP::Class().DataType, fcdt_String);
}

}  // namespace
