// The type library text carried by the library describes exactly the dispatch table.
#include <gtest/gtest.h>

#include <map>
#include <regex>
#include <sstream>
#include <string>

#include "automation/disk_image_dispatch_table.h"
#include "flat/qvdiskimage.h"
#include "qv/codepage.h"

namespace {

// Parses the type library text into a map from DISPID to result type, name and parameter types,
// then walks the dispatch table and looks each entry up in that map. Equal member counts together
// with a successful lookup for each table entry reveal a member missing on either side, provided
// the table's ids are distinct. Types are compared through Fits, which maps the written names to
// VARTYPE values.
struct DescribedMember {
  std::string result;
  std::string name;
  std::vector<std::string> paramTypes;
};

// Strips spaces only. Text without any other character returns "" early, since substr would throw
// for a start of npos.
std::string Trim(const std::string& text) {
  const size_t first = text.find_first_not_of(' ');
  const size_t last = text.find_last_not_of(' ');
  return first == std::string::npos ? "" : text.substr(first, last - first + 1);
}

std::map<int, DescribedMember> ParseMembers(const std::string& odl) {
  std::map<int, DescribedMember> members;
  // Groups are the id, the result type, the name and the raw parameter list. Property lines have
  // no parentheses, so they fail here and fall to the second pattern.
  const std::regex method(R"(\[id\((\d+)\)\] (\w+\*?) (\w+)\(([^)]*)\);)");
  const std::regex property(R"(\[id\((\d+)\)\] (\w+) (\w+);)");
  std::istringstream lines(odl);
  std::string line;
  std::smatch m;
  while (std::getline(lines, line)) {
    DescribedMember member;
    if (std::regex_search(line, m, method)) {
      member = {m[2], m[3], {}};
      std::istringstream params(m[4].str());
      std::string param;
      while (std::getline(params, param, ',')) {
        param = Trim(param);
        // Keeps the text before the first space, so "long* DiskNum" gives "long*" with its star.
        // An empty list never enters this loop.
        member.paramTypes.push_back(param.substr(0, param.find(' ')));
      }
    } else if (std::regex_search(line, m, property)) {
      member = {m[2], m[3], {}};
    } else {
      continue;
    }
    // Checked before the assignment below, which would silently replace an earlier member with the
    // same id.
    EXPECT_EQ(members.count(std::stoi(m[1])), 0u) << line;
    members[std::stoi(m[1])] = member;
  }
  return members;
}

// Whether a described type fits the type the dispatcher checks.
bool Fits(const std::string& described, VARTYPE checked) {
  const bool out = !described.empty() && described.back() == '*';
  const std::string base = out ? described.substr(0, described.size() - 1) : described;
  // Direction must agree before the base type counts: "CURRENCY*" fits VT_CY only together with
  // VT_BYREF.
  if (out != ((checked & VT_BYREF) != 0)) return false;
  switch (checked & VT_TYPEMASK) {
    case VT_I4: return base == "long";
    case VT_BOOL: return base == "long" || base == "VARIANT_BOOL";  // Booleans declared as long
    case VT_CY: return base == "CURRENCY";
    case VT_BSTR: return base == "BSTR";
    case VT_EMPTY: return base == "void";
  }
  return false;
}

std::string GuidText(const GUID& guid) {
  // StringFromGUID2 writes 38 characters with braces plus a terminator, hence 39; skipping the
  // opening brace and taking 36 leaves the form used inside uuid().
  OLECHAR text[39];
  StringFromGUID2(&guid, text, 39);
  return qvp::FromWide(std::u16string(text + 1, 36));
}

TEST(TypeLibrary, DescribesEveryMemberOfTheDispatchTable) {
  const std::string odl = QvDiskImageTypeLibrary;
  EXPECT_NE(odl.find("library QvDiskImage"), std::string::npos);
  EXPECT_NE(odl.find("dispinterface IDiskImage"), std::string::npos);
  EXPECT_NE(odl.find("coclass DiskImage"), std::string::npos);
  EXPECT_NE(odl.find("uuid(" + GuidText(LIBID_QvDiskImage) + ")"), std::string::npos);
  EXPECT_NE(odl.find("uuid(" + GuidText(IID_IDiskImage) + ")"), std::string::npos);
  EXPECT_NE(odl.find("uuid(" + GuidText(CLSID_DiskImage) + ")"), std::string::npos);

  const auto described = ParseMembers(odl);
  // Stops here on a mismatch, because the loop below checks only from the table's side and would
  // not name a surplus member in the text.
  ASSERT_EQ(described.size(), static_cast<size_t>(kDiskImageMemberCount));
  for (const auto& member : kDiskImageMembers) {
    ASSERT_EQ(described.count(member.id), 1u) << member.id;
    const DescribedMember& d = described.at(member.id);
    EXPECT_EQ(d.name, qvp::FromWide(member.name)) << member.id;
    EXPECT_TRUE(Fits(d.result, member.result)) << d.name << " returns " << d.result;
    ASSERT_EQ(d.paramTypes.size(), static_cast<size_t>(member.paramCount)) << d.name;
    for (int i = 0; i < member.paramCount; ++i)
      EXPECT_TRUE(Fits(d.paramTypes[i], member.params[i])) << d.name << " parameter " << i;
  }
}

}  // namespace
