#include "platform/db/rtlSqlMarkers.h"

#include <gtest/gtest.h>

#include "platform/base/rtlCollation.h"

namespace rtl {
namespace {

struct TMarkerCase {
  const char* Sql;
  std::vector<std::string> Names;
  std::vector<int> Occurrences;
  const char* DriverText;
  bool ColonInQuotedName;
};

const TMarkerCase kCases[] = {
    {"select * from t", {}, {}, "select * from t", false},
    {"select * from t where id = :id", {"id"}, {0}, "select * from t where id = :p1", false},
    // one parameter, every occurrence bound to it; names ignore case, the first spelling stays
    {"where a = :Id or b = :ID or c = :other or d = :id",
     {"Id", "other"},
     {0, 0, 1, 0},
     "where a = :p1 or b = :p2 or c = :p3 or d = :p4",
     false},
    // quoted texts, with doubled quotes inside
    {"select ':no', 'it''s :no', :yes", {"yes"}, {0}, "select ':no', 'it''s :no', :p1", false},
    {"select \"a:b\", \"x\"\":y\" from t", {}, {}, "select \"a:b\", \"x\"\":y\" from t", true},
    {"select `a:b` from t", {}, {}, "select `a:b` from t", true},
    // comments are dropped (a line comment keeps its line end; a block comment becomes a blank)
    {"select 1 -- don't :skip\nfrom t where x = :x",
     {"x"},
     {0},
     "select 1 \nfrom t where x = :p1",
     false},
    {"select/* it's :skip */2, :v", {"v"}, {0}, "select 2, :p1", false},
    {"select 1 /* unterminated :skip", {}, {}, "select 1  ", false},
    {"select 1 -- to the end :skip", {}, {}, "select 1 ", false},
    // casts and assignments are not markers; a colon before a digit or blank is plain text
    {"select :v::int, x::text, a := 1, t[1:2], ': ', 1 : 2",
     {"v"},
     {0},
     "select :p1::int, x::text, a := 1, t[1:2], ': ', 1 : 2",
     false},
    // names: letters, digits, '_' and non-ASCII characters; the marker ends at anything else
    {"values(:a_1,:_b,:Größe);", {"a_1", "_b", "Größe"}, {0, 1, 2}, "values(:p1,:p2,:p3);", false},
    {"x=:a.b", {"a"}, {0}, "x=:p1.b", false},
    // an unterminated quote runs to the end
    {"select 'open :no", {}, {}, "select 'open :no", false},
    {":", {}, {}, ":", false},
    {"", {}, {}, "", false},
};

TEST(rtlSqlMarkers, Table) {
  SetCollationLocale("en_US");
  for (const TMarkerCase& c : kCases) {
    SCOPED_TRACE(c.Sql);
    const TSqlMarkers markers = ScanSqlMarkers(c.Sql);
    EXPECT_EQ(markers.Names, c.Names);
    EXPECT_EQ(markers.Occurrences, c.Occurrences);
    EXPECT_EQ(markers.DriverText, c.DriverText);
    EXPECT_EQ(markers.ColonInQuotedName, c.ColonInQuotedName);
  }
}

TEST(rtlSqlMarkers, DriverNames) {
  EXPECT_EQ(DriverMarkerName(0), "p1");
  EXPECT_EQ(DriverMarkerName(41), "p42");
}

}  // namespace
}  // namespace rtl
