// The file list grammar: entries "destination[/source[/modifiers]]" separated by "|", a destination
// being "[volume:]path". The last component of the destination and the source give the kind.
#include <cstring>
#include <new>

#include "core/wide_string.h"
#include "engine/disk_image_engine.h"
#include "filelist/copy_job_list.h"
#include "qv/winerror.h"

namespace {

// Cuts a file list in place into entries and fields, and turns each entry into copy jobs.
// ParseFileList writes terminators into the caller's buffer, so it must be writable and is changed
// afterwards. The last destination component and the source decide whether AddPatternJobs,
// AddFileJob or AddCopyJob takes the entry. The first failure ends the parse, and jobs from
// earlier entries stay in the list.
bool IsSpace(char16_t c) { return c == u' ' || (c >= u'\t' && c <= u'\r'); }

char16_t* FindChar(char16_t* text, char16_t wanted) {
  for (; *text != 0; ++text) {
    if (*text == wanted) return text;
  }
  return nullptr;
}

// Cuts text at the first `wanted` and returns what follows it (an empty text when there is none).
char16_t* CutAt(char16_t* text, char16_t wanted) {
  char16_t* found = FindChar(text, wanted);
  // Pointing at the terminator, not null, lets ParseFileList cut an absent field again without a
  // check.
  if (found == nullptr) return text + WideLength(text);
  *found = 0;
  return found + 1;
}

char16_t* LastComponent(char16_t* path) {
  char16_t* last = path;
  for (char16_t* p = path; *p != 0; ++p) {
    if (*p == u'\\') last = p + 1;
  }
  return last;
}

}  // namespace

uint8_t ParseVolumeNumber(const char16_t* text, const char16_t* end) {
  const char16_t* p = text;
  while (p < end && IsSpace(*p)) ++p;
  bool negative = false;
  if (p < end && (*p == u'+' || *p == u'-')) {
    negative = *p == u'-';
    ++p;
  }
  uint64_t value = 0;
  bool overflow = false;
  for (; p < end && *p >= u'0' && *p <= u'9'; ++p) {
    value = value * 10 + static_cast<uint64_t>(*p - u'0');
    // Once capped, the value stays capped: another digit only raises it again, and the product
    // still fits 64 bits.
    if (value > 0xFFFFFFFFu) {
      overflow = true;
      value = 0xFFFFFFFFu;
    }
  }
  uint32_t number = overflow ? 0xFFFFFFFFu : static_cast<uint32_t>(value);
  if (negative && !overflow) number = 0u - number;
  // Only the low byte is kept, so "300" gives 44 and "-1" gives 255.
  return static_cast<uint8_t>(number);
}

bool CopyJobList::Fail(uint32_t code) { return engine_.Fail(code); }

bool CopyJobList::FailWithLastError() { return engine_.FailWithLastError(); }

bool CopyJobList::AppendText(const char16_t* text, uint32_t& offset) {
  if (text == nullptr) text = u"";
  const uint32_t bytes = (WideLength(text) + 1) * static_cast<uint32_t>(sizeof(char16_t));
  return texts_.Append(text, bytes, &offset);
}

bool CopyJobList::AddCopyJob(uint8_t volumeNum, const char16_t* destination,
                             const char16_t* source, const char16_t* modifiers) {
  const uint32_t length = WideLength(destination);
  const bool endsWithSlash = length > 0 && destination[length - 1] == u'\\';
  const bool isDirectoryJob = source == nullptr || source[0] == 0;
  // A job without a source must name a directory ("\SUB\"), and one with a source must name a file
  // ("\A.TXT").
  if (length == 0 || endsWithSlash != isDirectoryJob) return Fail(ERROR_BAD_PATHNAME);
  CopyJob job{};
  job.VolumeNum = volumeNum;
  if (!AppendText(destination, job.Destination) || !AppendText(source, job.Source) ||
      !AppendText(modifiers, job.Modifiers) || !jobs_.Append(&job, sizeof(job), nullptr)) {
    return Fail(ERROR_NOT_ENOUGH_MEMORY);
  }
  return true;
}

bool CopyJobList::ParseFileList(char16_t* text) {
  if (text == nullptr) return true;
  for (char16_t* entry = text; *entry != 0;) {
    char16_t* next = CutAt(entry, u'|');
    if (*entry == 0) break;  // an empty entry ends the list
    char16_t* destination = entry;
    char16_t* source = CutAt(destination, u'/');
    // The rest of the entry is not cut again, so "+r/-a" stays one modifier text.
    char16_t* modifiers = CutAt(source, u'/');
    uint8_t volumeNum = 0;
    // The source is already cut off here, so the colon of a drive in a host path is not taken for
    // a volume prefix.
    if (char16_t* colon = FindChar(destination, u':')) {
      volumeNum = ParseVolumeNumber(destination, colon);
      destination = colon + 1;
    }
    char16_t* last = LastComponent(destination);
    bool added;
    // Removing the star leaves the target directory with its backslash: "\LOGS\*" becomes
    // "\LOGS\".
    if (last[0] == u'*' && last[1] == 0) {
      *last = 0;
      added = AddPatternJobs(volumeNum, destination, source, modifiers);
    } else if (source[0] != 0) {
      added = AddFileJob(volumeNum, destination, source, modifiers);
    } else {
      added = AddCopyJob(volumeNum, destination, source, modifiers);
    }
    if (!added) return false;
    entry = next;
  }
  return true;
}
