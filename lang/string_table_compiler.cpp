// Compiles a language text source into the C source of a string table library.
// Source lines: "<id> <text>"; blank lines and lines starting with "#" are skipped. In the text,
// "\n" is a line break, "\t" a TAB and "\\" a backslash. The source is Windows-1252 text.
#include <cstdio>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <string>

namespace {

bool Unescape(const std::string& text, std::string& out) {
  out.clear();
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\\') {
      out += text[i];
      continue;
    }
    if (++i == text.size()) return false;
    switch (text[i]) {
      case 'n': out += '\n'; break;
      case 't': out += '\t'; break;
      case '\\': out += '\\'; break;
      default: return false;
    }
  }
  return true;
}

std::string CLiteral(const std::string& bytes) {
  std::string out = "\"";
  for (unsigned char c : bytes) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c >= 0x20 && c < 0x7F && c != '?') {
      out += static_cast<char>(c);
    } else {
      char octal[8];
      std::snprintf(octal, sizeof octal, "\\%03o", c);
      out += octal;
    }
  }
  return out + "\"";
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: qv_string_table_compiler <source.txt> <output.c>\n";
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  if (!in) {
    std::cerr << argv[1] << ": cannot open\n";
    return 1;
  }
  std::map<unsigned long, std::string> table;
  std::string line;
  int lineNumber = 0;
  while (std::getline(in, line)) {
    ++lineNumber;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line[0] == '#') continue;
    size_t digits = 0;
    while (digits < line.size() && line[digits] >= '0' && line[digits] <= '9') ++digits;
    size_t textStart = digits;
    while (textStart < line.size() && (line[textStart] == ' ' || line[textStart] == '\t')) ++textStart;
    std::string text;
    if (digits == 0 || digits > 9 || (textStart == digits && textStart < line.size()) ||
        !Unescape(line.substr(textStart), text)) {
      std::cerr << argv[1] << ":" << lineNumber << ": expected \"<id> <text>\"\n";
      return 1;
    }
    const unsigned long id = std::stoul(line.substr(0, digits));
    if (!table.emplace(id, text).second) {
      std::cerr << argv[1] << ":" << lineNumber << ": id " << id << " given twice\n";
      return 1;
    }
  }
  std::ostringstream c;
  c << "/* Generated from " << argv[1] << "; do not edit. */\n"
    << "#include \"qv/module.h\"\n\n"
    << "static const QvStringEntry kEntries[] = {\n";
  for (const auto& [id, text] : table) c << "  {" << id << "u, " << CLiteral(text) << "},\n";
  if (table.empty()) c << "  {0u, 0},\n";
  c << "};\n\n"
    << "QVAPI const QvStringTable kStringTable __asm__(QV_STRING_TABLE_SYMBOL) = {"
    << table.size() << "u, kEntries};\n";
  std::ofstream out(argv[2], std::ios::binary | std::ios::trunc);
  out << c.str();
  return out ? 0 : 1;
}
