/*
 * Checks the Variant value type: construction, heap use, conversions, arithmetic, comparison and
 * arrays. The larger tests walk tables in which expected results are plain text. Describe renders
 * a Variant as type and value, and Outcome turns an EVariantError into "! " and its message, so
 * one column can hold either a result or a failure. Cast and Range build the two common conversion
 * messages. The global operator new is replaced by one that counts, and AllocationsOf reads the
 * counter before and after an action to show whether it touched the heap.
 */
#include "platform/base/rtlVariant.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <limits>
#include <new>

#include "platform/base/rtlConvert.h"
#include "platform/base/rtlExceptions.h"
#include "platform/base/rtlText.h"
#include "tests/support/rtlTestSettings.h"

// Counts heap allocations, to prove which Variant operations allocate. Kept out of line so that
// the compiler does not pair an inlined new with the free inside delete.
namespace {
// Atomic because the replaced operator new serves the whole program, whatever thread calls it.
std::atomic<long> gAllocations{0};
}  // namespace

// malloc may return null for a size of 0, which would look like a lack of memory, so at least one
// byte is requested. The library's default array new calls this function, so array allocations are
// counted as well.
[[gnu::noinline]] void* operator new(std::size_t ASize) {
  ++gAllocations;
  if (void* p = std::malloc(ASize ? ASize : 1)) return p;
  throw std::bad_alloc();
}
// Blocks come from malloc above, so they must go back through free. Releases are not counted.
[[gnu::noinline]] void operator delete(void* APointer) noexcept { std::free(APointer); }
// The compiler may call this sized form instead of the plain one, so both have to match the malloc
// above.
[[gnu::noinline]] void operator delete(void* APointer, std::size_t) noexcept {
  std::free(APointer);
}

namespace {

using rtl::Variant;
using namespace rtl;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// Built once, on first use, from the continental settings with a day-first date. With it
// "02.01.2024" is 2 January, day 45293, and the invariant settings do not accept that text.
const TFormatSettings& German() {
  static const TFormatSettings settings = [] {
    TFormatSettings s = ContinentalSettings();
    s.DateSeparator = ".";
    s.ShortDateFormat = "dd.MM.yyyy";
    return s;
  }();
  return settings;
}

// Takes int so that the tables can use plain literals; the record's fields are 16 bits wide.
// Second and Fractions keep their zero defaults.
TSQLTimeStamp Stamp(int AYear, int AMonth, int ADay, int AHour = 0, int AMinute = 0) {
  TSQLTimeStamp ts;
  ts.Year = static_cast<uint16_t>(AYear);
  ts.Month = static_cast<uint16_t>(AMonth);
  ts.Day = static_cast<uint16_t>(ADay);
  ts.Hour = static_cast<uint16_t>(AHour);
  ts.Minute = static_cast<uint16_t>(AMinute);
  return ts;
}

// Writes each field with a fixed width, down to the milliseconds, independent of the format
// settings under test.
std::string StampText(const TSQLTimeStamp& ts) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%04u-%02u-%02u %02u:%02u:%02u.%03u", ts.Year, ts.Month,
                ts.Day, ts.Hour, ts.Minute, ts.Second, static_cast<unsigned>(ts.Fractions));
  return buffer;
}

Variant Bcd(const char* AText) { return Variant(StrToBcd(AText)); }
// Currency is held as an integer count of ten-thousandths, so "1.5" becomes 15000. A text that
// does not parse fails the running test, but the helper still returns a Variant.
Variant Cur(const char* AText) {
  int64_t scaled = 0;
  EXPECT_TRUE(TryStrToCurr(AText, scaled)) << AText;
  return Variant::FromCurrency(scaled);
}
// Three elements of different kinds, so that a mix-up of positions shows in the type as well as
// the value.
Variant Array3() { return Variant::ArrayOf({Variant(int32_t{1}), Variant("a"), Variant::Null()}); }

// 2024-01-01 is day 45292.
const Variant kJan1 = Variant::FromDate(45292);

// The type and value of a result: "Integer:5", "Double:0.5", "Null"; or "! message".
std::string Describe(const Variant& AValue) {
  const std::string type = VarTypeName(AValue.VarType());
  // Null cannot be converted to a string and Empty would show as no text at all, so both return
  // the bare type name. Doubles and dates are read raw and printed with enough digits to
  // round-trip, because AsString gives 1/3 only 15 digits and formats a date by the settings. An
  // array reaches the default branch and raises there, which is why the tests wrap Describe in
  // Outcome when an array may turn up.
  switch (AValue.VarType()) {
    case varEmpty:
    case varNull:
      return type;
    case varDouble:
    case varDate:
      return type + ":" + FloatToStrRoundTrip(AValue.RawDouble());
    case varSQLTimeStamp:
      return type + ":" + StampText(AValue.RawSQLTimeStamp());
    default:
      return type + ":" + AValue.AsString();
  }
}

template <class F>
std::string Outcome(F AFunction) {
  // Only EVariantError becomes text. Another kind of exception passes through and fails the test,
  // so a wrong exception type cannot be mistaken for an expected message.
  try {
    return AFunction();
  } catch (const EVariantError& e) {
    return std::string("! ") + e.what();
  }
}

// --- construction --------------------------------------------------------------------------

TEST(Variant, KindsOfConstruction) {
  // Each C++ argument type has to select its own kind. The rows with -1LL and 1ULL are not
  // repeats: where int64_t is long, long long is a distinct type of the same size and must still
  // arrive at Int64 or UInt64.
  const struct {
    Variant Value;
    TVarType Type;
    const char* Name;
    // These flags follow the meaning and not the storage. Currency is stored as an integer yet
    // counts as a float, a date is stored as a double yet counts as neither, and Boolean is
    // ordinal.
    bool Ordinal, Float, Str;
  } cases[] = {
      {Variant(), varEmpty, "Empty", false, false, false},
      {Variant::Null(), varNull, "Null", false, false, false},
      {Variant(true), varBoolean, "Boolean", true, false, false},
      {Variant(int8_t{-1}), varShortInt, "ShortInt", true, false, false},
      {Variant(uint8_t{1}), varByte, "Byte", true, false, false},
      {Variant(int16_t{-1}), varSmallint, "Smallint", true, false, false},
      {Variant(uint16_t{1}), varWord, "Word", true, false, false},
      {Variant(int32_t{-1}), varInteger, "Integer", true, false, false},
      {Variant(uint32_t{1}), varLongWord, "LongWord", true, false, false},
      {Variant(int64_t{-1}), varInt64, "Int64", true, false, false},
      {Variant(uint64_t{1}), varUInt64, "UInt64", true, false, false},
      {Variant(-1LL), varInt64, "Int64", true, false, false},
      {Variant(1ULL), varUInt64, "UInt64", true, false, false},
      {Variant(1.5f), varSingle, "Single", false, true, false},
      {Variant(1.5), varDouble, "Double", false, true, false},
      {Variant::FromCurrency(15000), varCurrency, "Currency", false, true, false},
      {Variant::FromDate(1.5), varDate, "Date", false, false, false},
      {Variant("abc"), varString, "String", false, false, true},
      {Variant(std::string("abc")), varString, "String", false, false, true},
      {Variant(u"abc"), varOleStr, "OleStr", false, false, true},
      {Variant(Stamp(2024, 1, 2)), varSQLTimeStamp, "SQLTimeStampVariantType", false, false, false},
      {Bcd("1.5"), varFMTBcd, "FMTBcdVariantType", false, true, false},
      {Array3(), varArray, "Array Variant", false, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    EXPECT_EQ(c.Value.VarType(), c.Type);
    EXPECT_STREQ(VarTypeName(c.Value.VarType()), c.Name);
    EXPECT_EQ(c.Value.IsOrdinal(), c.Ordinal);
    EXPECT_EQ(c.Value.IsFloat(), c.Float);
    EXPECT_EQ(c.Value.IsStr(), c.Str);
    EXPECT_EQ(c.Value.IsEmptyOrNull(), c.Type == varEmpty || c.Type == varNull);
    // Copies keep kind and value.
    const Variant copy = c.Value;
    EXPECT_EQ(copy.VarType(), c.Type);
    // An array cannot be described, so for that row both sides give the same error message and
    // only the kind is really compared.
    EXPECT_EQ(Outcome([&] { return Describe(copy); }), Outcome([&] { return Describe(c.Value); }));
  }
  EXPECT_EQ(Variant(int8_t{-5}).RawInt64(), -5);
  // 4000000000 is above INT32_MAX, so it would come back changed if it passed through a signed
  // 32-bit value.
  EXPECT_EQ(Variant(uint32_t{4000000000u}).RawUInt64(), 4000000000u);
  // A null pointer counts as an empty text and is not read.
  EXPECT_EQ(Variant(static_cast<const char*>(nullptr)).RawString(), "");
  EXPECT_EQ(Variant(u"\u00e9").RawOleString(), u"\u00e9");
  EXPECT_EQ(Variant(Stamp(2024, 1, 2)).RawSQLTimeStamp(), Stamp(2024, 1, 2));
  EXPECT_EQ(BcdToStr(Bcd("-1.25").RawBcd()), "-1.25");
}

// --- cost ----------------------------------------------------------------------------------

long AllocationsOf(const std::function<void()>& AAction) {
  // The std::function is built by the caller before this first reading, so its own storage is not
  // counted. The counter covers the whole program, so allocations on other threads during the
  // action would be included.
  const long before = gAllocations.load();
  AAction();
  return gAllocations.load() - before;
}

TEST(Variant, CopiesAndRowReadsDoNotAllocate) {
  // 100 characters do not fit in the small buffer inside a std::string, so a real copy of the text
  // would show in the count.
  const Variant text(std::string(100, 'x'));
  const Variant stamp(Stamp(2024, 1, 2));
  Variant target;
  EXPECT_EQ(AllocationsOf([&] {
              // Each pass takes the target through inline values, a shared time stamp, Null and a
              // shared text. The text is assigned once by copy and once by move, so both the
              // sharing and the release of the former value are covered, 100 times over.
              for (int i = 0; i < 100; ++i) {
                target = Variant(int32_t{i});
                target = Variant(1.5 * i);
                target = Variant::FromCurrency(i);
                target = stamp;
                target = Variant::Null();
                Variant copy(text);  // shares the text
                target = copy;
                target = std::move(copy);
              }
            }),
            0);
  // The last step of a pass moves the shared text into the target, and it must still be intact
  // after the moved-from copy has gone.
  EXPECT_EQ(target.RawString(), text.RawString());
  // The counter sees allocations: a new text takes one block.
  EXPECT_EQ(AllocationsOf([] { Variant fresh(std::string_view("abc")); }), 1);
}

TEST(Variant, SetStringReusesItsBuffer) {
  Variant field;
  // The 64 characters make the buffer large enough for the later texts, so none of them has a
  // reason to allocate.
  field.SetString(std::string(64, 'a'));
  const char* buffer = field.RawString().data();
  // SetNull, Clear and the assignment of Null change the kind but keep the buffer aside for the
  // next SetString. The pointer check after the action shows that it is the same buffer. The
  // checks inside the action are counted too, so they must not allocate when they pass.
  EXPECT_EQ(AllocationsOf([&] {
              field.SetString("short");
              field.SetNull();
              EXPECT_TRUE(field.IsNull());
              field.SetString(std::string_view("a text of about forty characters or so"));
              field.Clear();
              EXPECT_TRUE(field.IsEmpty());
              field = Variant::Null();
              field.SetString(std::string_view("again"));
            }),
            0);
  EXPECT_EQ(field.VarType(), varString);
  EXPECT_EQ(field.RawString(), "again");
  EXPECT_EQ(field.RawString().data(), buffer);

  // A shared text is never written through: the other holder keeps its value.
  const Variant kept = field;
  // Two Variants now share the text, so SetString must leave that buffer alone and give field
  // another one.
  field.SetString("changed");
  EXPECT_EQ(kept.RawString(), "again");
  EXPECT_EQ(field.RawString(), "changed");
  // A Null copy of a Variant holding a spare buffer holds nothing.
  field.SetNull();
  const Variant nullCopy = field;
  EXPECT_TRUE(nullCopy.IsNull());
  // The argument is worked out before the call, so IsNull still sees the state before the write.
  field.SetString(field.IsNull() ? "from null" : "?");
  EXPECT_EQ(field.RawString(), "from null");

  Variant wide;
  wide.SetOleString(u"wide text of some length, beyond any small buffer");
  // The same reuse for UTF-16 text: the address is noted before SetNull and compared after the
  // next write.
  const char16_t* wideBuffer = wide.RawOleString().data();
  wide.SetNull();
  wide.SetOleString(u"next");
  EXPECT_EQ(wide.RawOleString(), u"next");
  EXPECT_EQ(wide.RawOleString().data(), wideBuffer);

  Variant decimal;
  decimal.SetBcd(StrToBcd("1.5"));
  // Parsed outside the counted action, so that only SetNull and SetBcd are measured.
  const TBcd two = StrToBcd("2");
  EXPECT_EQ(AllocationsOf([&] {
              decimal.SetNull();
              decimal.SetBcd(two);
            }),
            0);
  EXPECT_EQ(Describe(decimal), "FMTBcdVariantType:2");
  const Variant keptDecimal = decimal;
  // As with texts, a shared decimal is not overwritten: the copy keeps 2 while the original moves
  // on to 3.
  decimal.SetBcd(StrToBcd("3"));
  EXPECT_EQ(Describe(keptDecimal), "FMTBcdVariantType:2");
}

TEST(Variant, AssignmentFromItsOwnParts) {
  Variant v = Array3();
  v = v[1];  // the element lives in the array being replaced
  EXPECT_EQ(Describe(v), "String:a");
  // Self-assignment must not release the text before it is taken over again.
  v = v;
  EXPECT_EQ(Describe(v), "String:a");
  Variant nested = Variant::ArrayOf({Array3()});
  // The element being moved lives inside the array that the assignment releases, so it has to be
  // taken out first. Afterwards nested is the inner array with its three elements.
  nested = std::move(nested[0]);
  EXPECT_EQ(nested.ArrayCount(), 3u);
  Variant text("abcdef");
  // The view points into the very buffer that SetString may reuse, and the two ranges overlap:
  // "cdef" starts two bytes into "abcdef" and has to move to its front.
  text.SetString(std::string_view(text.RawString()).substr(2));
  EXPECT_EQ(text.RawString(), "cdef");
}

// --- conversions ---------------------------------------------------------------------------

enum class TTo {
  Integer,
  Int64,
  UInt64,
  Double,
  // The targets with Comma or German in their name pass format settings explicitly; the others
  // call the conversion without any and so expect the invariant forms.
  DoubleComma,
  Boolean,
  Currency,
  Date,
  DateGerman,
  String,
  StringComma,
  OleString,
  Bcd,
  TimeStamp
};

// Runs one conversion and renders the result as text. A conversion that raises does so from here,
// and the caller turns the error into its message with Outcome.
std::string Convert(const Variant& AValue, TTo ATo) {
  switch (ATo) {
    case TTo::Integer:
      return std::to_string(AValue.AsInteger());
    case TTo::Int64:
      return std::to_string(AValue.AsInt64());
    case TTo::UInt64:
      return std::to_string(AValue.AsUInt64());
    case TTo::Double:
      return FloatToStrRoundTrip(AValue.AsDouble());
    case TTo::DoubleComma:
      return FloatToStrRoundTrip(AValue.AsDouble(ContinentalSettings()));
    case TTo::Boolean:
      return AValue.AsBoolean() ? "true" : "false";
    case TTo::Currency:
      // Prints the scaled integer, not an amount: the integer 3 shows as 30000. This way the
      // tables can check rounding in the fourth decimal.
      return std::to_string(AValue.AsCurrency());
    case TTo::Date:
      return FloatToStrRoundTrip(AValue.AsDate());
    case TTo::DateGerman:
      return FloatToStrRoundTrip(AValue.AsDate(German()));
    case TTo::String:
      return AValue.AsString();
    case TTo::StringComma:
      return AValue.AsString(ContinentalSettings());
    case TTo::OleString:
      return Utf16ToUtf8(AValue.AsOleString());
    case TTo::Bcd:
      // BCD and time stamps go through their own text functions, so the check does not rest on the
      // Variant's conversion to a string.
      return BcdToStr(AValue.AsBcd());
    case TTo::TimeStamp:
      return StampText(AValue.AsSQLTimeStamp());
  }
  return "?";
}

struct TConversionCase {
  Variant Value;
  TTo To;
  std::string Expected;  // the converted value, or "! " and the message
};

// The message for a value that has no meaning in the target type, such as Null, NaN or a text that
// is not a number.
std::string Cast(const char* AFrom, const char* ATo) {
  return std::string("! Could not convert variant of type (") + AFrom + ") into type (" + ATo + ")";
}
// The message for a number that is too large or too small for the target type. Infinity belongs
// here while NaN gets the cast message, and the text "1e20" is a number, so as Currency it is out
// of range and not a bad cast.
std::string Range(const char* AFrom, const char* ATo) {
  return std::string("! Range check error while converting variant of type (") + AFrom +
         ") into type (" + ATo + ")";
}

// Empty converts to 0, false or an empty text, while Null is refused by each conversion tried
// here. True is -1 as a number. A text is trimmed and may be a float, so "1.5" gives the integer
// 2, and "$FFFFFFFF" is read as a 32-bit pattern and gives -1. "01/02/2024" is month first in the
// invariant form and so means 2 January, day 45293.
TEST(Variant, Conversions) {
  // Ties go to the even neighbour: 2.5 gives 2 and 3.5 gives 4. For Currency the tie lies at the
  // fourth decimal: 1.03125 times 10,000 is 10312.5 and gives 10312, while 1.09375 gives 10937.5
  // and so 10938. Both numbers are exact in binary, so these are true ties and not products of
  // float error. A Single shows its stored value when widened, 0.10000000149011612, but prints as
  // 0.1.
  const TConversionCase cases[] = {
      // To Integer: True is -1, floats round half to even, texts may be floats or hexadecimal.
      {Variant(), TTo::Integer, "0"},
      {Variant::Null(), TTo::Integer, Cast("Null", "Integer")},
      {Variant(true), TTo::Integer, "-1"},
      {Variant(false), TTo::Integer, "0"},
      {Variant(int8_t{-5}), TTo::Integer, "-5"},
      {Variant(uint8_t{200}), TTo::Integer, "200"},
      {Variant(uint32_t{4294967295u}), TTo::Integer, Range("LongWord", "Integer")},
      {Variant(int64_t{2147483648}), TTo::Integer, Range("Int64", "Integer")},
      {Variant(2.5), TTo::Integer, "2"},
      {Variant(3.5), TTo::Integer, "4"},
      {Variant(-2.5), TTo::Integer, "-2"},
      {Variant(2.5f), TTo::Integer, "2"},
      {Variant(1e10), TTo::Integer, Range("Double", "Integer")},
      {Variant(kNaN), TTo::Integer, Cast("Double", "Integer")},
      {Variant(kInf), TTo::Integer, Range("Double", "Integer")},
      {Cur("2.5"), TTo::Integer, "2"},
      {Cur("3.5"), TTo::Integer, "4"},
      {Cur("-1.5001"), TTo::Integer, "-2"},
      {Variant::FromDate(45000.75), TTo::Integer, "45001"},
      {Variant("42"), TTo::Integer, "42"},
      {Variant(" 42 "), TTo::Integer, "42"},
      {Variant("$FFFFFFFF"), TTo::Integer, "-1"},
      {Variant("1.5"), TTo::Integer, "2"},
      {Variant("1e3"), TTo::Integer, "1000"},
      {Variant("abc"), TTo::Integer, Cast("String", "Integer")},
      {Variant("1,5"), TTo::Integer, Cast("String", "Integer")},
      {Variant(u"17"), TTo::Integer, "17"},
      {Bcd("122.5"), TTo::Integer, "122"},
      {Bcd("123.5"), TTo::Integer, "124"},
      {Bcd("-123.51"), TTo::Integer, "-124"},
      {Array3(), TTo::Integer, Cast("Array Variant", "Integer")},
      // To Int64 and UInt64.
      {Variant(UINT64_MAX), TTo::Int64, Range("UInt64", "Int64")},
      {Variant("9223372036854775807"), TTo::Int64, "9223372036854775807"},
      {Variant("$FFFFFFFFFFFFFFFF"), TTo::Int64, "-1"},
      {Variant(1e19), TTo::Int64, Range("Double", "Int64")},
      {Variant(int64_t{-7}), TTo::Int64, "-7"},
      {Variant("18446744073709551615"), TTo::UInt64, "18446744073709551615"},
      {Variant(int32_t{-1}), TTo::UInt64, Range("Integer", "UInt64")},
      {Variant(1e19), TTo::UInt64, "10000000000000000000"},
      // To Double, with the invariant and with given settings.
      {Variant(), TTo::Double, "0"},
      {Variant::Null(), TTo::Double, Cast("Null", "Double")},
      {Variant(int32_t{7}), TTo::Double, "7"},
      {Variant(true), TTo::Double, "-1"},
      {Variant(UINT64_MAX), TTo::Double, "1.8446744073709552E19"},
      {Variant(0.1f), TTo::Double, "0.10000000149011612"},
      {Cur("1.2345"), TTo::Double, "1.2345"},
      {Variant("1.5"), TTo::Double, "1.5"},
      {Variant(" -2.5E-3 "), TTo::Double, "-0.0025"},
      {Variant("1,5"), TTo::Double, Cast("String", "Double")},
      {Variant("1,5"), TTo::DoubleComma, "1.5"},
      {Variant(u"1,5"), TTo::DoubleComma, "1.5"},
      {Variant("1.5"), TTo::DoubleComma, Cast("String", "Double")},
      {Variant("1.000,5"), TTo::DoubleComma, Cast("String", "Double")},
      {Variant("abc"), TTo::Double, Cast("String", "Double")},
      {Bcd("0.1"), TTo::Double, "0.1"},
      {kJan1, TTo::Double, "45292"},
      {Variant(Stamp(2024, 1, 2, 12)), TTo::Double, "45293.5"},
      {Array3(), TTo::Double, Cast("Array Variant", "Double")},
      // To Boolean.
      {Variant(), TTo::Boolean, "false"},
      {Variant::Null(), TTo::Boolean, Cast("Null", "Boolean")},
      {Variant(int32_t{0}), TTo::Boolean, "false"},
      {Variant(int32_t{5}), TTo::Boolean, "true"},
      {Variant(0.0), TTo::Boolean, "false"},
      {Variant(0.25), TTo::Boolean, "true"},
      {Variant::FromCurrency(0), TTo::Boolean, "false"},
      {Variant("True"), TTo::Boolean, "true"},
      {Variant("false"), TTo::Boolean, "false"},
      {Variant("0"), TTo::Boolean, "false"},
      {Variant("-1"), TTo::Boolean, "true"},
      {Variant("yes"), TTo::Boolean, Cast("String", "Boolean")},
      {Bcd("0.00"), TTo::Boolean, "false"},
      {Variant(Stamp(2024, 1, 2)), TTo::Boolean, Cast("SQLTimeStampVariantType", "Boolean")},
      // To Currency (scaled by 10,000): half to even at the 4th decimal.
      {Variant(int32_t{3}), TTo::Currency, "30000"},
      {Variant(true), TTo::Currency, "-10000"},
      {Variant(1.03125), TTo::Currency, "10312"},
      {Variant(1.09375), TTo::Currency, "10938"},
      {Variant(-1.03125), TTo::Currency, "-10312"},
      {Variant(1e20), TTo::Currency, Range("Double", "Currency")},
      {Variant(kNaN), TTo::Currency, Cast("Double", "Currency")},
      {Variant(INT64_MAX), TTo::Currency, Range("Int64", "Currency")},
      {Variant("1.23455"), TTo::Currency, "12346"},
      {Variant("1e20"), TTo::Currency, Range("String", "Currency")},
      {Variant("abc"), TTo::Currency, Cast("String", "Currency")},
      {Bcd("1.23456"), TTo::Currency, "12346"},
      {Variant::Null(), TTo::Currency, Cast("Null", "Currency")},
      // To Date, from texts in the invariant and in given settings.
      {Variant(int32_t{5}), TTo::Date, "5"},
      {Variant("2024-01-02T12:00"), TTo::Date, "45293.5"},
      {Variant("01/02/2024"), TTo::Date, "45293"},
      {Variant("02.01.2024"), TTo::DateGerman, "45293"},
      {Variant("02.01.2024"), TTo::Date, Cast("String", "Date")},
      {Variant("abc"), TTo::Date, Cast("String", "Date")},
      {Variant(Stamp(2024, 1, 2, 12)), TTo::Date, "45293.5"},
      {Variant::Null(), TTo::Date, Cast("Null", "Date")},
      // To String.
      {Variant(), TTo::String, ""},
      {Variant::Null(), TTo::String, Cast("Null", "String")},
      {Variant(true), TTo::String, "True"},
      {Variant(false), TTo::String, "False"},
      {Variant(int16_t{-5}), TTo::String, "-5"},
      {Variant(UINT64_MAX), TTo::String, "18446744073709551615"},
      {Variant(0.1), TTo::String, "0.1"},
      {Variant(1e20), TTo::String, "1E20"},
      {Variant(1.0 / 3), TTo::String, "0.333333333333333"},
      {Variant(0.1f), TTo::String, "0.1"},
      {Cur("1.5"), TTo::String, "1.5"},
      {Variant(u"h\u00e9llo"), TTo::String, "h\xC3\xA9llo"},
      {Bcd("1.50"), TTo::String, "1.5"},
      {kJan1, TTo::String, "01/01/2024"},
      {Variant::FromDate(45293.5), TTo::String, "01/02/2024 12:00:00"},
      {Array3(), TTo::String, Cast("Array Variant", "String")},
      {Variant(1.5), TTo::StringComma, "1,5"},
      {Variant(1.5f), TTo::StringComma, "1,5"},
      {Cur("1.5"), TTo::StringComma, "1,5"},
      {Bcd("1.5"), TTo::StringComma, "1,5"},
      {Variant(int32_t{42}), TTo::OleString, "42"},
      {Variant::Null(), TTo::OleString, Cast("Null", "OleStr")},
      // To BCD, exact from integers, Currency and texts.
      {Variant(int32_t{42}), TTo::Bcd, "42"},
      {Variant(true), TTo::Bcd, "-1"},
      {Variant(UINT64_MAX), TTo::Bcd, "18446744073709551615"},
      {Variant("1.25"), TTo::Bcd, "1.25"},
      {Cur("1.2345"), TTo::Bcd, "1.2345"},
      {Variant(0.1), TTo::Bcd, "0.1"},
      {Variant("x"), TTo::Bcd, Cast("String", "FMTBcdVariantType")},
      {Variant(kNaN), TTo::Bcd, Cast("Double", "FMTBcdVariantType")},
      // To SQL time stamp.
      {Variant::FromDate(45293.5), TTo::TimeStamp, "2024-01-02 12:00:00.000"},
      {Variant("2024-01-02 12:00:00"), TTo::TimeStamp, "2024-01-02 12:00:00.000"},
      {Variant("zz"), TTo::TimeStamp, Cast("String", "SQLTimeStampVariantType")},
      {Variant::Null(), TTo::TimeStamp, Cast("Null", "SQLTimeStampVariantType")},
  };
  for (const auto& c : cases) {
    // The number after "#" is the position in TTo, counted from 0, so "#3" is Double.
    SCOPED_TRACE(Outcome([&] { return Describe(c.Value); }) + " to #" +
                 std::to_string(static_cast<int>(c.To)));
    EXPECT_EQ(Outcome([&] { return Convert(c.Value, c.To); }), c.Expected);
  }
}

TEST(Variant, CurrencyFromDouble) {
  // RawInt64 shows the scaled value. 1.03125 is a tie at 10312.5 and goes to 10312; -1.09375 is
  // one at -10937.5 and goes to -10938, so the sign does not change the rule.
  EXPECT_EQ(Variant::FromCurrencyDouble(1.03125).RawInt64(), 10312);
  EXPECT_EQ(Variant::FromCurrencyDouble(-1.09375).RawInt64(), -10938);
  EXPECT_EQ(Variant::FromCurrencyDouble(0.1).RawInt64(), 1000);
  // The error is raised while the Variant is being made, so it has to happen inside the function
  // that Outcome calls.
  EXPECT_EQ(Outcome([] { return Describe(Variant::FromCurrencyDouble(1e20)); }),
            Range("Double", "Currency"));
  EXPECT_EQ(Outcome([] { return Describe(Variant::FromCurrencyDouble(kNaN)); }),
            Cast("Double", "Currency"));
}

// --- arithmetic ----------------------------------------------------------------------------

struct TArithmeticCase {
  Variant A;
  char Op;  // + - * / d(iv) m(od) n(egate A)
  // Negation ignores this operand, and its rows pass Empty here.
  Variant B;
  std::string Expected;  // Describe() of the result, or "! " and the message
};

// Turns the operator character of a table row into the call it stands for. The switch has no case
// of its own for 'n': it takes the default branch, and so would a character that is not listed.
Variant Apply(const Variant& A, char AOp, const Variant& B) {
  switch (AOp) {
    case '+':
      return A + B;
    case '-':
      return A - B;
    case '*':
      return A * B;
    case '/':
      return A / B;
    case 'd':
      return A.IntDiv(B);
    case 'm':
      return A.Mod(B);
    default:
      return -A;
  }
}

// The kinds of the operands decide before the values do. An array is refused even beside Null.
// Null then wins over the rest, so Null divided by 0 is Null and not an error. Otherwise "/" gives
// a Double and follows floating-point rules, so 1/0 is INF, whereas div and mod by zero raise an
// error.
TEST(Variant, Arithmetic) {
  // This is Empty, not Null: it counts as 0 or as an empty text, so Empty plus 5 is 5 while Null
  // plus 1 stays Null.
  const Variant none;
  const Variant null = Variant::Null();
  const Variant i1(int32_t{1}), i2(int32_t{2}), i3(int32_t{3}), i7(int32_t{7});
  const Variant maxInt(INT32_MAX), minInt(INT32_MIN);
  // Whole numbers move to a wider type when the result does not fit: 2147483647 + 1 becomes Int64
  // and INT64_MAX + 1 becomes Double. Bytes 200 + 100 give Integer 300 and do not wrap. div rounds
  // its operands first, so 7.5 div 2 is 8 div 2, or 4; it truncates, so -7 div 2 is -3 with
  // remainder -1. Currency 0.0003 * 0.5 is 0.00015, a tie that goes to 0.0002. A Double factor is
  // not cut to four decimals beforehand: 100 * 0.00001 is 0.001, not 0.
  const TArithmeticCase cases[] = {
      // Integers widen to Int64 and then to Double, exactly at the bounds.
      {i2, '+', i3, "Integer:5"},
      {maxInt, '+', i1, "Int64:2147483648"},
      {minInt, '-', i1, "Int64:-2147483649"},
      {Variant(int32_t{65536}), '*', Variant(int32_t{65536}), "Int64:4294967296"},
      {Variant(INT64_MAX), '+', i1, "Double:9.223372036854776E18"},
      {Variant(INT64_MAX), '*', i2, "Double:1.8446744073709552E19"},
      {Variant(uint8_t{200}), '+', Variant(uint8_t{100}), "Integer:300"},
      {Variant(int16_t{-2}), '*', Variant(uint16_t{3}), "Integer:-6"},
      {Variant(uint32_t{4294967295u}), '+', i1, "Int64:4294967296"},
      {Variant(int64_t{5}), '-', i7, "Int64:-2"},
      {Variant(UINT64_MAX), '+', Variant(int32_t{0}), "UInt64:18446744073709551615"},
      {Variant(UINT64_MAX), '+', Variant(uint64_t{1}), "Double:1.8446744073709552E19"},
      {Variant(uint64_t{5}), '-', Variant(int32_t{10}), "Int64:-5"},
      {Variant(UINT64_MAX), '*', Variant(UINT64_MAX), "Double:3.402823669209385E38"},
      {Variant(true), '+', i1, "Integer:0"},
      {Variant(true), '*', i2, "Integer:-2"},
      // Null in, Null out; Empty counts as 0 or "".
      {null, '+', i1, "Null"},
      {i1, '-', null, "Null"},
      {null, '+', Variant("a"), "Null"},
      {null, '/', Variant(int32_t{0}), "Null"},
      {null, 'd', Variant(int32_t{0}), "Null"},
      {none, '+', Variant(int32_t{5}), "Integer:5"},
      {none, '+', none, "Integer:0"},
      {none, '-', Variant(2.5), "Double:-2.5"},
      {none, '+', Variant("ab"), "String:ab"},
      {Variant("ab"), '+', none, "String:ab"},
      // Texts concatenate with each other and convert beside numbers.
      {Variant("ab"), '+', Variant("cd"), "String:abcd"},
      {Variant(u"ab"), '+', Variant(u"cd"), "OleStr:abcd"},
      {Variant("ab"), '+', Variant(u"cd"), "String:abcd"},
      {Variant("5"), '+', i3, "Double:8"},
      {i3, '+', Variant("5"), "Double:8"},
      {Variant("2.5"), '*', i2, "Double:5"},
      {Variant("7"), '-', Variant("2"), "Double:5"},
      {Variant("abc"), '+', i1, Cast("String", "Double")},
      {Variant(1.5), '+', i1, "Double:2.5"},
      {Variant(1.5f), '+', Variant(1.5f), "Double:3"},
      // "/" always gives a Double.
      {i7, '/', i2, "Double:3.5"},
      {Variant(int32_t{6}), '/', i3, "Double:2"},
      {i1, '/', Variant(int32_t{0}), "Double:INF"},
      {Variant(int32_t{0}), '/', Variant(0.0), "Double:NAN"},
      {Cur("1"), '/', Variant(int32_t{4}), "Double:0.25"},
      {kJan1, '/', i2, "Double:22646"},
      // div and mod: integers, truncating, the sign of the dividend.
      {i7, 'd', i2, "Integer:3"},
      {Variant(int32_t{-7}), 'd', i2, "Integer:-3"},
      {Variant(int32_t{-7}), 'm', i2, "Integer:-1"},
      {i7, 'm', Variant(int32_t{-2}), "Integer:1"},
      {Variant(7.5), 'd', i2, "Integer:4"},
      {Variant("9"), 'd', Variant("2"), "Integer:4"},
      {Variant(int64_t{10}), 'd', i3, "Int64:3"},
      {Variant(INT64_MIN), 'd', Variant(int32_t{-1}), "Double:9.223372036854776E18"},
      {Variant(UINT64_MAX), 'd', i2, "UInt64:9223372036854775807"},
      {i1, 'd', Variant(int32_t{0}), "! Division by zero"},
      {i1, 'm', Variant(0.0), "! Division by zero"},
      // Currency stays Currency, exact and half to even.
      {Cur("1.5"), '+', Cur("2.25"), "Currency:3.75"},
      {Cur("1.5"), '+', i1, "Currency:2.5"},
      {Cur("1.5"), '-', Variant("0.25"), "Currency:1.25"},
      {Cur("1.5"), '*', Cur("1.5"), "Currency:2.25"},
      {Cur("0.0001"), '*', Cur("0.5"), "Currency:0"},
      {Cur("0.0003"), '*', Cur("0.5"), "Currency:0.0002"},
      {Cur("100"), '*', Variant(0.00001), "Currency:0.001"},
      {Variant(0.00001), '*', Cur("1"), "Currency:0"},
      {Cur("1"), '+', Variant(0.00004), "Currency:1"},
      {Cur("922337203685477.5807"), '+', Cur("0.0001"), "! Variant overflow"},
      {Cur("922337203685477"), '*', i2, "! Variant overflow"},
      // Dates and time stamps with numbers stay dates.
      {kJan1, '+', i1, "Date:45293"},
      {i1, '+', kJan1, "Date:45293"},
      {kJan1, '+', Variant(0.5), "Date:45292.5"},
      {Variant::FromDate(45293), '-', kJan1, "Date:1"},
      {kJan1, '+', Cur("0.5"), "Date:45292.5"},
      {Variant(Stamp(2024, 1, 2, 12)), '+', i1, "SQLTimeStampVariantType:2024-01-03 12:00:00.000"},
      {Variant(Stamp(2024, 1, 2, 12)), '-', Variant(0.5),
       "SQLTimeStampVariantType:2024-01-02 00:00:00.000"},
      {Variant(Stamp(9999, 12, 31)), '+', i2, Cast("Date", "SQLTimeStampVariantType")},
      // BCD stays BCD, exactly.
      {Bcd("1.25"), '+', i1, "FMTBcdVariantType:2.25"},
      {Bcd("0.1"), '+', Variant(0.2), "FMTBcdVariantType:0.3"},
      {Bcd("1.5"), '*', Bcd("1.5"), "FMTBcdVariantType:2.25"},
      {Bcd("1.5"), '-', Cur("0.25"), "FMTBcdVariantType:1.25"},
      {Bcd("1"), '/', Variant(int32_t{4}), "Double:0.25"},
      // Arrays take no part.
      {Array3(), '+', i1, "! Invalid variant operation"},
      {i1, '*', Array3(), "! Invalid variant operation"},
      {Array3(), '/', null, "! Invalid variant operation"},
      {Array3(), 'n', none, "! Invalid variant operation"},
      // Negation.
      {Variant(int32_t{5}), 'n', none, "Integer:-5"},
      {minInt, 'n', none, "Int64:2147483648"},
      {Variant(INT64_MIN), 'n', none, "Double:9.223372036854776E18"},
      {Variant(uint64_t{5}), 'n', none, "Int64:-5"},
      {Variant(true), 'n', none, "Integer:1"},
      {null, 'n', none, "Null"},
      {none, 'n', none, "Integer:0"},
      {Variant("2.5"), 'n', none, "Double:-2.5"},
      {Cur("1.5"), 'n', none, "Currency:-1.5"},
      {Variant::FromCurrency(INT64_MIN), 'n', none, "! Variant overflow"},
      {Variant(1.5f), 'n', none, "Single:-1.5"},
      {kJan1, 'n', none, "Date:-45292"},
      {Bcd("1.5"), 'n', none, "FMTBcdVariantType:-1.5"},
      {Variant(Stamp(2024, 1, 2)), 'n', none, "! Invalid variant operation"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(Outcome([&] { return Describe(c.A); }) + " " + c.Op + " " +
                 Outcome([&] { return Describe(c.B); }));
    // The operation and the rendering both run inside Outcome, so an error from the operator
    // itself is what gets compared.
    EXPECT_EQ(Outcome([&] { return Describe(Apply(c.A, c.Op, c.B)); }), c.Expected);
  }
}

// --- comparison ----------------------------------------------------------------------------

struct TComparisonCase {
  Variant A;
  Variant B;
  // What the operators should say for A against B. The loop also derives the answers for B against
  // A from it.
  char Order;  // '=', '<', '>'; '~' for unordered (NaN); '!' when the operators raise
  // What VarCompareValue should say, kept apart from Order because the two disagree in places. The
  // operators put Null below any value and treat Empty as equal to 0, while VarCompareValue
  // reports just vrNotEqual for both.
  TVariantRelationship Relationship;
};

// A text beside a number is compared as a number, but two texts are compared as texts: "10" is
// greater than 9 yet less than "9". A text that is not a number makes the operators raise, and
// here that includes "$FF", although AsInteger accepts hexadecimal. True is -1 against numbers and
// therefore less than 1, but greater than False.
TEST(Variant, Comparison) {
  const Variant none;
  const Variant null = Variant::Null();
  const Variant i1(int32_t{1}), i2(int32_t{2});
  // U+FFFD against U+1F600: in code points the first is smaller, in UTF-16 code units larger.
  const Variant replacement(u"\uFFFD"), emoji(u"\U0001F600");
  // 9007199254740993 is 2^53 + 1, which a double cannot hold; converted to Double it would round
  // to 2^53 and seem equal, so the comparison has to be exact. The same holds for that number
  // written as text. In UTF-16 the emoji starts with the unit D83D, which is below FFFD, so
  // comparing unit by unit would reverse the order of that pair.
  const TComparisonCase cases[] = {
      {i1, i1, '=', vrEqual},
      {i1, i2, '<', vrLessThan},
      {i2, i1, '>', vrGreaterThan},
      {i1, Variant(1.0), '=', vrEqual},
      {i1, Variant(1.5), '<', vrLessThan},
      {Variant(int64_t{9007199254740993}), Variant(9007199254740992.0), '>', vrGreaterThan},
      {Variant(UINT64_MAX), Variant(int32_t{-1}), '>', vrGreaterThan},
      {Variant(uint8_t{5}), Variant(int64_t{5}), '=', vrEqual},
      // Null equals only Null and is less than any value; Empty is kept apart from it.
      {null, null, '=', vrEqual},
      {null, i1, '<', vrNotEqual},
      {i1, null, '>', vrNotEqual},
      {null, none, '<', vrNotEqual},
      {null, Array3(), '<', vrNotEqual},
      {none, none, '=', vrEqual},
      {none, Variant(int32_t{0}), '=', vrNotEqual},
      {none, Variant(""), '=', vrNotEqual},
      {none, i1, '<', vrNotEqual},
      {i1, none, '>', vrNotEqual},
      // Texts by code points.
      {Variant("abc"), Variant("abd"), '<', vrLessThan},
      {Variant("abc"), Variant("abc"), '=', vrEqual},
      {Variant("B"), Variant("a"), '<', vrLessThan},
      {Variant("ab"), Variant("abc"), '<', vrLessThan},
      {Variant("\xC3\xA9"), Variant("z"), '>', vrGreaterThan},
      {Variant(u"\u00e9"), Variant("z"), '>', vrGreaterThan},
      {Variant(u"\u00e9"), Variant("\xC3\xA9"), '=', vrEqual},
      {replacement, emoji, '<', vrLessThan},
      {Variant(Utf16ToUtf8(u"\uFFFD")), Variant(Utf16ToUtf8(u"\U0001F600")), '<', vrLessThan},
      // Texts against numbers as numbers when they are numbers.
      {Variant("10"), Variant(int32_t{9}), '>', vrGreaterThan},
      {Variant("10"), Variant("9"), '<', vrLessThan},
      {Variant("1.5"), Variant(1.5), '=', vrEqual},
      {Variant("1e3"), Variant(int32_t{1000}), '=', vrEqual},
      {Variant("9007199254740993"), Variant(int64_t{9007199254740992}), '>', vrGreaterThan},
      {Variant("abc"), i1, '!', vrNotEqual},
      {Variant("$FF"), Variant(int32_t{255}), '!', vrNotEqual},
      // Booleans: False before True; True is -1 against numbers.
      {Variant(true), Variant(false), '>', vrGreaterThan},
      {Variant(true), Variant(int32_t{-1}), '=', vrEqual},
      {Variant(true), i1, '<', vrLessThan},
      {Variant("True"), Variant(true), '=', vrEqual},
      {none, Variant(false), '=', vrNotEqual},
      {Variant("maybe"), Variant(true), '!', vrNotEqual},
      // NaN is unordered.
      {Variant(kNaN), Variant(1.0), '~', vrNotEqual},
      {Variant(kNaN), Variant(kNaN), '~', vrNotEqual},
      {Variant(kNaN), i1, '~', vrNotEqual},
      // Currency, dates, time stamps and BCD.
      {Cur("1"), i1, '=', vrEqual},
      {Cur("1"), Variant(1.00001), '<', vrLessThan},
      {Cur("1.5"), Variant("1.5"), '=', vrEqual},
      {Cur("0.5"), Variant(0.5f), '=', vrEqual},
      {kJan1, Variant::FromDate(45293), '<', vrLessThan},
      {kJan1, Variant(int32_t{45292}), '=', vrEqual},
      {kJan1, Variant("2024-01-01"), '=', vrEqual},
      {Variant(Stamp(2024, 1, 2)), Variant(Stamp(2024, 1, 2, 0, 1)), '<', vrLessThan},
      {Variant(Stamp(2024, 1, 1)), kJan1, '=', vrEqual},
      {Bcd("1.5"), Variant(1.5), '=', vrEqual},
      {Bcd("1.5"), i2, '<', vrLessThan},
      {Bcd("1.50"), Bcd("1.5"), '=', vrEqual},
      {Bcd("1.5"), Variant(kNaN), '~', vrNotEqual},
      // Arrays cannot be compared.
      {Array3(), i1, '!', vrNotEqual},
      {Array3(), Array3(), '!', vrNotEqual},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(Outcome([&] { return Describe(c.A); }) + " vs " +
                 Outcome([&] { return Describe(c.B); }));
    // This must not raise for any row: where the operators throw, it answers vrNotEqual.
    EXPECT_EQ(VarCompareValue(c.A, c.B), c.Relationship);
    if (c.Order == '!') {
      // The cast to void marks the result as unused on purpose; only the exception matters here.
      // The row then ends, as the checks below would raise as well.
      EXPECT_THROW((void)(c.A == c.B), EVariantError);
      EXPECT_THROW((void)(c.A < c.B), EVariantError);
      continue;
    }
    // On a '~' row, where a NaN is involved, equal, less and greater must all be false and only
    // "!=" true. That is why each operator is checked by itself and not worked out from another.
    EXPECT_EQ(c.A == c.B, c.Order == '=');
    EXPECT_EQ(c.A != c.B, c.Order != '=');
    EXPECT_EQ(c.A < c.B, c.Order == '<');
    EXPECT_EQ(c.A > c.B, c.Order == '>');
    EXPECT_EQ(c.B == c.A, c.Order == '=');
    // Swapped operands must give the mirrored answer, so the order cannot depend on which side a
    // kind stands.
    EXPECT_EQ(c.B < c.A, c.Order == '>');
  }
}

// --- arrays --------------------------------------------------------------------------------

TEST(Variant, Arrays) {
  Variant a = Array3();
  ASSERT_EQ(a.ArrayCount(), 3u);
  EXPECT_EQ(Describe(a[0]), "Integer:1");
  EXPECT_EQ(Describe(a[1]), "String:a");
  EXPECT_TRUE(a[2].IsNull());

  // Copies share the elements until one of them is written.
  const Variant b = a;
  // Writing through the index gives a its own elements first; b goes on holding the old ones and
  // still shows 1.
  a[0] = Variant(int32_t{5});
  EXPECT_EQ(Describe(a[0]), "Integer:5");
  EXPECT_EQ(Describe(b[0]), "Integer:1");

  // Elements may be arrays themselves, and an array without elements is valid: its count is 0, so
  // even index 0 is out of bounds.
  Variant nested = Variant::ArrayOf({Array3(), Variant::ArrayOf({})});
  EXPECT_EQ(nested[0].ArrayCount(), 3u);
  EXPECT_EQ(nested[1].ArrayCount(), 0u);

  const struct {
    // Held as functions so that each misuse runs later, inside the try block. Index 3 is one past
    // the end of three elements. It is tried on a, which can be written, and on the const b,
    // because the two use different forms of the index operator and both have to check the bounds.
    std::function<void()> Action;
    const char* Message;
  } errors[] = {
      {[&] { (void)a[3]; }, "Variant or safe array index out of bounds"},
      {[&] { (void)b[3]; }, "Variant or safe array index out of bounds"},
      {[&] { (void)nested[1][0]; }, "Variant or safe array index out of bounds"},
      {[] { (void)Variant(int32_t{1}).ArrayCount(); }, "Variant is not an array"},
      {[] { (void)Variant()[0]; }, "Variant is not an array"},
  };
  for (const auto& e : errors) {
    SCOPED_TRACE(e.Message);
    try {
      e.Action();
      // Reached only when the action did not raise. It records the failure without leaving the
      // loop, so the remaining cases still run.
      ADD_FAILURE() << "no error";
    } catch (const EVariantError& error) {
      EXPECT_STREQ(error.what(), e.Message);
    }
  }
}

}  // namespace
