// A stand-in compression library that writes only the first half of the container's blocks and,
// like the real one, reports nothing: the kernel it leaves behind would not boot.
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace {

constexpr uint32_t kBlockBytes = 65536;
constexpr uint32_t kStoredBlock = 0x80000000u;

// The installer passes host paths in the Windows form; the tests' paths are plain ASCII on C:.
std::string LinuxPath(const char* path) {
  std::string result(path);
  if (result.size() >= 2 && result[1] == ':') result.erase(0, 2);
  for (char& c : result) {
    if (c == '\\') c = '/';
  }
  return result;
}

void PutWord(std::FILE* file, uint32_t value) {
  const unsigned char bytes[4] = {static_cast<unsigned char>(value), static_cast<unsigned char>(value >> 8),
                                  static_cast<unsigned char>(value >> 16), static_cast<unsigned char>(value >> 24)};
  std::fwrite(bytes, 1, sizeof bytes, file);
}

}  // namespace

extern "C" __attribute__((visibility("default"))) int CompressFile(const char* source, const char* target) {
  std::vector<unsigned char> input;
  if (std::FILE* in = std::fopen(LinuxPath(source).c_str(), "rb")) {
    int c;
    while ((c = std::fgetc(in)) != EOF) input.push_back(static_cast<unsigned char>(c));
    std::fclose(in);
  }
  std::FILE* out = std::fopen(LinuxPath(target).c_str(), "wb");
  if (out == nullptr) return 1;
  std::fwrite("XPRS", 1, 4, out);
  PutWord(out, static_cast<uint32_t>(input.size()));
  const size_t blocks = (input.size() + kBlockBytes - 1) / kBlockBytes;
  for (size_t block = 0; block < blocks / 2; ++block) {
    PutWord(out, kStoredBlock | kBlockBytes);
    std::fwrite(input.data() + block * kBlockBytes, 1, kBlockBytes, out);
  }
  std::fclose(out);
  return 1;
}
