/*
 * Checks a list of Name=Value lines that is read and changed by name regardless of case, and that
 * refuses input which would break the one-line-per-value form.
 */
#include "platform/db/rtlConnectionParams.h"

#include <gtest/gtest.h>

#include "platform/data/rtlDataSet.h"

namespace rtl {
namespace {

TEST(rtlConnectionParams, NameValueLines) {
  TConnectionParams params;
  // Both line endings count and the blank line is dropped, which leaves three lines.
  params.SetText("Database=/tmp/a=b.db\r\n\r\nServer=host\nPassword=x=y;z");
  EXPECT_EQ(params.Count(), 3);
  EXPECT_EQ(params.Values("database"), "/tmp/a=b.db");  // split at the first "="
  EXPECT_EQ(params.Values("PASSWORD"), "x=y;z");
  EXPECT_EQ(params.Values("Port"), "");
  params.SetValues("server", "other");
  EXPECT_EQ(params.Lines(1), "server=other");
  params.SetValues("Port", "5432");
  EXPECT_EQ(params.Lines(3), "Port=5432");
  // An empty value removes the line, so Port moves from index 3 to 2 and Lines(3) is out of range.
  params.SetValues("Database", "");
  EXPECT_EQ(params.Text(), "server=other\nPassword=x=y;z\nPort=5432");
  EXPECT_THROW(params.Lines(3), EListError);
  params.Clear();
  EXPECT_EQ(params.Count(), 0);
}

TEST(rtlConnectionParams, NoValueCanAddALine) {
  TConnectionParams params;
  EXPECT_THROW(params.SetValues("Password", "x\nDatabase=/etc/passwd"), EDatabaseError);
  EXPECT_THROW(params.SetValues("Pass\rword", "x"), EDatabaseError);
  EXPECT_THROW(params.SetValues("a=b", "x"), EDatabaseError);
  EXPECT_THROW(params.SetValues("", "x"), EDatabaseError);
  EXPECT_THROW(params.Add("Server=a\nPort=1"), EDatabaseError);
  EXPECT_EQ(params.Count(), 0);
}

}  // namespace
}  // namespace rtl
