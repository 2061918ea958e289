// The Windows side of platform/: UTF-8/UTF-16 conversion with its ANSI fallback, environment variables,
// wide-character file status and opening, the documents folder from the shell and the other candidates,
// and the clocks.
#include <windows.h>

#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

#include "Checks.h"
#include "platform/Clock.h"
#include "platform/DocumentsFolder.h"
#include "platform/Environment.h"
#include "platform/FileSystem.h"
#include "platform/HostMemory.h"

namespace {

// Each section function below sets up real state through the Windows API or the C runtime, calls
// the platform functions and compares the outcome, recording each check in this one shared object.
// wmain runs the sections in a fixed order and returns what Finish makes of the record. The order
// matters where sections share process state: DocumentsCandidates overwrites environment variables
// and does not put them back, so Documents looks up the shell's folder before it.
fxtest::Checks checks;

// Makes non-ASCII bytes legible in failure messages: "\xC3\xAB" becomes "C3 AB ".
std::string Hex(const std::string& bytes) {
    std::string text;
    // Two digits, the space and the terminating zero fill these four characters exactly.
    char part[4];
    // The loop variable must be unsigned: where char is signed, 0xC3 would be widened to a
    // negative int and print as FFFFFFC3.
    for (unsigned char c : bytes) {
        std::snprintf(part, sizeof part, "%02X ", c);
        text += part;
    }
    return text;
}

void Conversion() {
    checks.Section("UTF-8 <-> UTF-16");
    // One text in both encodings, so that a single row checks both directions and neither
    // conversion is judged by the other's output.
    struct Case {
        const char* what;
        std::string utf8;
        std::wstring wide;
    };
    const std::vector<Case> cases = {
        {"empty", "", L""},
        {"ASCII", "Extra Effects", L"Extra Effects"},
        {"Latin-1 range", "Zo\xC3\xAB M\xC3\xBCller", L"Zo\u00EB M\u00FCller"},
        {"CJK", "\xE6\x97\xA5\xE6\x9C\xAC", L"\u65E5\u672C"},
        {"outside the BMP (surrogate pair)", "\xF0\x9F\x8E\xA5 cam", L"\xD83C\xDFA5 cam"},
    };
    for (const Case& c : cases) {
        checks.Expect(platform::Utf8ToWide(c.utf8) == c.wide, std::string("to UTF-16: ") + c.what);
        checks.Expect(platform::WideToUtf8(c.wide) == c.utf8, std::string("to UTF-8: ") + c.what,
                      Hex(platform::WideToUtf8(c.wide)));
    }
    // Not UTF-8 ("\xE9t\xE9" is Latin-1): read in the ANSI code page, one character per byte, not dropped.
    const std::wstring fallback = platform::Utf8ToWide("\xE9t\xE9");
    // 0xE9 opens a three-byte sequence in UTF-8 and 't' cannot continue it, so strict decoding
    // fails. Only the length and the middle letter are compared, because what 0xE9 turns into
    // depends on the machine's ANSI code page.
    checks.Expect(fallback.size() == 3 && fallback[1] == L't',
                  "invalid UTF-8 falls back to the ANSI code page",
                  "got " + std::to_string(fallback.size()) + " characters");
}

void Environment() {
    checks.Section("environment variables");
    // The same name in both encodings: U+00C4 is C3 84 in UTF-8. The variable is set by the wide
    // name and read by the narrow one, so the look-up succeeds only if the name is converted as
    // well as the value.
    const std::wstring name = L"FX_WIN_TEST_\u00C4";
    const std::string utf8Name = "FX_WIN_TEST_\xC3\x84";
    SetEnvironmentVariableW(name.c_str(), L"wert \u00FC \u65E5");
    const std::optional<std::string> value = platform::GetEnvironmentVariable(utf8Name.c_str());
    checks.Expect(value && *value == "wert \xC3\xBC \xE6\x97\xA5", "a set variable reads back as UTF-8",
                  value ? Hex(*value) : "missing");
    // An empty string keeps the variable defined, whereas the null pointer further down removes
    // it. GetEnvironmentVariableW can return 0 in both cases, so the optional has to tell them
    // apart.
    SetEnvironmentVariableW(name.c_str(), L"");
    const std::optional<std::string> empty = platform::GetEnvironmentVariable(utf8Name.c_str());
    checks.Expect(empty && empty->empty(), "an empty variable is present and empty");
    SetEnvironmentVariableW(name.c_str(), nullptr);
    checks.Expect(!platform::GetEnvironmentVariable(utf8Name.c_str()), "a removed variable is absent");
}

std::wstring TempFolder() {
    wchar_t buffer[MAX_PATH + 1];
    // On success the length leaves out the terminator and the path ends in a backslash, so callers
    // append names directly. On failure it is 0, which yields an empty string without reading the
    // unset buffer.
    const DWORD length = GetTempPathW(MAX_PATH + 1, buffer);
    return std::wstring(buffer, length);
}

// Reads through the C runtime, not through platform, so the written bytes are checked
// independently. A file that cannot be opened gives an empty string.
std::string ReadAll(const std::wstring& path) {
    std::string bytes;
    // Binary mode matters: text mode would turn CR LF into LF and hide the very translation that
    // Files looks for.
    if (std::FILE* file = _wfopen(path.c_str(), L"rb")) {
        char buffer[256];
        size_t count;
        while ((count = std::fread(buffer, 1, sizeof buffer, file)) > 0) bytes.append(buffer, count);
        std::fclose(file);
    }
    return bytes;
}

void Files() {
    checks.Section("files by UTF-8 path");
    const std::wstring folder = TempFolder();
    checks.Expect(!folder.empty(), "temporary folder");
    // The process id keeps simultaneous runs from sharing a file.
    const std::wstring widePath =
        folder + L"fx log Zo\u00EB \u65E5\u672C " + std::to_wstring(GetCurrentProcessId()) + L".txt";
    const std::string path = platform::WideToUtf8(widePath);
    // Clears a leftover from an earlier process that had the same id; otherwise the check for
    // absence would fail.
    DeleteFileW(widePath.c_str());

    checks.Expect(!platform::FileExists(path), "a file not yet made does not exist");
    std::FILE* file = platform::OpenFileForAppend(path);
    // The result of the check also guards the writing, so a failed open is recorded without
    // passing a null stream to fputs.
    if (checks.Expect(file != nullptr, "open a new file with a non-ANSI name for appending")) {
        std::fputs("one\n", file);
        // Closing flushes the text, so the second open and ReadAll find it on disk.
        std::fclose(file);
    }
    checks.Expect(platform::FileExists(path), "the file exists");
    checks.Expect(!platform::DirectoryExists(path), "the file is not a folder");
    checks.Expect(GetFileAttributesW(widePath.c_str()) != INVALID_FILE_ATTRIBUTES,
                  "Windows finds it by the same wide name");
    // Opening again tells appending from truncating: the file must grow from four bytes to eight,
    // where truncation would leave just "two\n".
    file = platform::OpenFileForAppend(path);
    if (checks.Expect(file != nullptr, "open it again for appending")) {
        std::fputs("two\n", file);
        std::fclose(file);
    }
    // Binary append: no CR inserted before LF, earlier contents kept.
    checks.Expect(ReadAll(widePath) == "one\ntwo\n", "appended bytes stored as written",
                  Hex(ReadAll(widePath)));
    DeleteFileW(widePath.c_str());

    // This path still carries its trailing backslash, so the status functions must accept one.
    // FileExists is also expected to be true for a folder, which is why DirectoryExists is needed
    // to tell the two apart.
    const std::string folderUtf8 = platform::WideToUtf8(folder);
    checks.Expect(platform::FileExists(folderUtf8) && platform::DirectoryExists(folderUtf8),
                  "the temporary folder exists and is a folder");
    checks.Expect(!platform::FileExists("") && !platform::DirectoryExists(""),
                  "an empty path exists as nothing");
    checks.Expect(platform::OpenFileForAppend("") == nullptr, "an empty path does not open");
    // Opening for appending may create the file but not the folder above it.
    const std::string inMissingFolder = folderUtf8 + "fx-no-such-folder\\log.txt";
    checks.Expect(platform::OpenFileForAppend(inMissingFolder) == nullptr,
                  "a file in a missing folder does not open");
}

void Documents() {
    checks.Section("documents folder (shell32 from the system folder)");
    const std::optional<std::string> documents = platform::DocumentsFolder();
    // The checks after this one dereference the optional, so the section ends here when it is
    // empty.
    if (!checks.Expect(documents.has_value(), "the shell names a documents folder")) return;
    std::printf("        %s\n", documents->c_str());
    // The size is tested first, which keeps the two index reads in range. "C:\" alone is too
    // short, and a network path fails because its second character is a backslash.
    checks.Expect(documents->size() > 3 && (*documents)[1] == ':' && (*documents)[2] == '\\',
                  "it is an absolute path with a drive", *documents);
    checks.Expect(documents->back() != '\\', "no trailing separator", *documents);
    checks.Expect(platform::DirectoryExists(*documents), "the folder exists", *documents);
    checks.Expect(platform::DocumentsFolder() == documents, "a second look-up gives the same folder");
    // Nothing else in this program uses shell32: the look-up must not leave it loaded.
    checks.Expect(GetModuleHandleW(L"shell32.dll") == nullptr, "shell32 is released after the look-up");
}

void DocumentsCandidates() {
    checks.Section("documents folder candidates (the performance log's folders)");
    // The shell's answer differs between machines, so it is looked up at run time and becomes the
    // first expected entry.
    const std::optional<std::string> shell = platform::DocumentsFolder();
    // One value ends in a backslash and the next does not, which covers both ways of joining
    // "Documents". The changes affect this process alone. The invented folders need not exist, as
    // candidates are expected whether or not they do.
    SetEnvironmentVariableW(L"OneDrive", L"C:\\Users\\zo\\OneDrive\\");
    SetEnvironmentVariableW(L"USERPROFILE", L"C:\\Users\\Zo\u00EB");
    SetEnvironmentVariableW(L"PUBLIC", L"");
    std::vector<std::string> expected;
    if (shell) expected.push_back(*shell);
    expected.push_back("C:\\Users\\zo\\OneDrive\\Documents");
    expected.push_back("C:\\Users\\Zo\xC3\xAB\\Documents");
    std::vector<std::string> candidates = platform::DocumentsFolderCandidates();
    std::string got;
    for (const std::string& folder : candidates) got += "[" + folder + "] ";
    checks.Expect(shell.has_value(), "the shell's folder comes first");
    checks.Expect(
        candidates == expected,
        "shell, then OneDrive and USERPROFILE as UTF-8 without a doubled separator; an empty PUBLIC "
        "is left out",
        got);
    // Removing one variable and filling another keeps the count unchanged: with a shell folder,
    // three entries become shell, USERPROFILE and PUBLIC. The size is compared first, so the
    // second entry from the end can be indexed.
    SetEnvironmentVariableW(L"OneDrive", nullptr);
    SetEnvironmentVariableW(L"PUBLIC", L"C:\\Users\\Public");
    candidates = platform::DocumentsFolderCandidates();
    checks.Expect(candidates.size() == expected.size() &&
                      candidates.back() == "C:\\Users\\Public\\Documents" &&
                      candidates[candidates.size() - 2] == expected.back(),
                  "a missing OneDrive is left out, PUBLIC comes last");
}

void Clocks() {
    checks.Section("clocks");
    // The FILETIME epoch (1601) must be moved to 1970: an error there is off by centuries, not seconds.
    const double wallSeconds = static_cast<double>(platform::WallClockNanoseconds()) * 1e-9;
    const double cSeconds = static_cast<double>(std::time(nullptr));
    // std::time gives whole seconds and is read slightly later, so exact equality cannot be
    // expected; five seconds either way absorbs that.
    checks.Expect(wallSeconds > cSeconds - 5.0 && wallSeconds < cSeconds + 5.0,
                  "the precise wall clock counts from the Unix epoch",
                  std::to_string(wallSeconds) + " against " + std::to_string(cSeconds));
    const double first = platform::MonotonicSeconds();
    const double second = platform::MonotonicSeconds();
    // Equality is allowed because both readings may fall within one tick.
    checks.Expect(first > 0.0 && second >= first, "the performance counter does not run backwards");
    const std::string local = platform::LocalTimeText();
    // The length test comes first and guards the indexing. The leading "20" catches a year printed
    // as an offset from 1900, and holds for 2000 to 2099.
    checks.Expect(local.size() == 19 && local[4] == '-' && local[7] == '-' && local[10] == ' ' &&
                      local[13] == ':' && local[16] == ':' && local.compare(0, 2, "20") == 0,
                  "the local time reads YYYY-MM-DD hh:mm:ss", local);
}

}  // namespace

// The checks on host memory against what VirtualQuery reports: committed, reserved, freed, read-only and
// guarded pages, the float bits of a time, and records on the caller's stack.
void HostMemory() {
    checks.Section("host memory");
    // The thread's environment block begins with an NT_TIB. The stack grows downwards, so
    // StackLimit is the low end and StackBase the high one.
    const auto* block = reinterpret_cast<const NT_TIB*>(NtCurrentTeb());
    std::printf("        stack %p..%p\n", block->StackLimit, block->StackBase);
    SYSTEM_INFO system{};
    GetSystemInfo(&system);
    const size_t page = system.dwPageSize;
    // Three adjoining pages in one reservation: the first becomes read-write, the second read-only
    // and the third stays reserved, so ranges can be laid across each boundary.
    auto* pages = static_cast<char*>(VirtualAlloc(nullptr, 3 * page, MEM_RESERVE, PAGE_READWRITE));
    VirtualAlloc(pages, 2 * page, MEM_COMMIT, PAGE_READWRITE);
    DWORD previous = 0;
    VirtualProtect(pages + page, page, PAGE_READONLY, &previous);
    char* reserved = pages + 2 * page;
    void* freed = VirtualAlloc(nullptr, page, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
    // Decommitting takes the memory away but keeps the address reserved, so no later allocation
    // can land there and make the check on it pass or fail by chance.
    VirtualFree(freed, page, MEM_DECOMMIT);
    void* guarded = VirtualAlloc(nullptr, page, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE | PAGE_GUARD);

    checks.Expect(platform::IsHostMemoryReadable(pages, page) && platform::IsHostMemoryWritable(pages, page),
                  "committed read-write memory");
    checks.Expect(platform::IsHostMemoryReadable(pages + page, page), "read-only memory is readable");
    // Four bytes lie on each side of the boundary; with 4096-byte pages that is offsets 4092 to
    // 4099. Looking at the first page alone would wrongly accept the range.
    checks.Expect(!platform::IsHostMemoryWritable(pages + page - 4, 8),
                  "a write running into read-only memory");
    checks.Expect(!platform::IsHostMemoryReadable(reserved - 4, 8), "a read running into reserved memory");
    checks.Expect(!platform::IsHostMemoryReadable(freed, 8), "freed memory");
    // Touching a guard page raises an exception and clears the guard, so the answer has to come
    // from the page's protection, not from a trial read.
    checks.Expect(!platform::IsHostMemoryReadable(guarded, 8), "a guard page");
    // 0x3fc00000 is the bit pattern of 1.5f, here taken for an address as if a float had been
    // passed where a pointer was expected.
    const auto* floatBits = reinterpret_cast<const void*>(uintptr_t{0x3fc00000});
    MEMORY_BASIC_INFORMATION region{};
    // Printed so that a failure below can be explained if something happens to be mapped at that
    // address.
    VirtualQuery(floatBits, &region, sizeof region);
    std::printf("        at %p: state %lx, protection %lx, region %p + %zu\n", floatBits, region.State,
                region.Protect, region.BaseAddress, region.RegionSize);
    checks.Expect(!platform::IsOnCallersStack(floatBits, 8), "the float bits of a time are not on the stack");
    checks.Expect(!platform::IsHostMemoryReadable(floatBits, 8),
                  "the float bits of a time are no readable memory");
    // The counterpart to the bit pattern: the same time held in a real local, whose address must
    // be accepted.
    const double seconds = 1.5;
    checks.Expect(platform::IsOnCallersStack(&seconds, sizeof seconds), "a local is on the caller's stack");
    checks.Expect(!platform::IsOnCallersStack(pages, 8), "allocated memory is not");
    // MEM_RELEASE requires size 0 and the base address of the reservation; it gives back the whole
    // range whatever state its pages are in.
    VirtualFree(guarded, 0, MEM_RELEASE);
    VirtualFree(freed, 0, MEM_RELEASE);
    VirtualFree(pages, 0, MEM_RELEASE);
}

int wmain() {
    Conversion();
    Environment();
    Files();
    Documents();
    DocumentsCandidates();
    Clocks();
    HostMemory();
    return checks.Finish("WinPlatformTest");
}
