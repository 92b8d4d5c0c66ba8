// SPDX-License-Identifier: GPL-3.0-or-later
// The Win32 platform layer against a real registry and kernel (run under Wine
// on Linux). The process re-runs itself as a child for the checks that need a
// second process: argv[1] names the child's job.

#include "platform/platform.h"
#include "platform/windows/winutil.h"

#include <gtest/gtest.h>

#include "platform/windows/winheaders.h"
#include <objbase.h>
#include <shellapi.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;
using platform::win::toUtf8;
using platform::win::toWide;

namespace {

// Checks the platform layer's registry, desktop, process, file and text functions by comparing
// their results with what direct Win32 calls or separately written literals give. Tests that need
// another process start this same executable again with a "--child-" argument; main sends such a
// run to childMain, whose exit code, and sometimes a file it writes, carries the answer back. The
// Active Desktop tests put a hand-made COM object in place of the shell's. Registry tests mostly
// work under the key below and delete it, while the desktop and Run key tests write to the current
// user's real keys.
const std::string kTestRoot = "Software\\ShuffleBackdropTests";

// Wine's ntdll exports this extra function and Windows' own does not, so finding it tells them
// apart.
bool underWine()
{
    HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    return ntdll && GetProcAddress(ntdll, "wine_get_version");
}

struct RawValue {
    DWORD type = 0;
    std::vector<BYTE> bytes;
    std::wstring text() const
    {
        // The byte count is halved, as wchar_t has 2 bytes on Windows. Terminators stay in the
        // result, so a test can count them: "2" stored properly gives two characters.
        return std::wstring(reinterpret_cast<const wchar_t *>(bytes.data()), bytes.size() / sizeof(wchar_t));
    }
};

// Straight from the registry, bypassing the code under test.
std::optional<RawValue> readRaw(const std::string &key, const std::string &name)
{
    HKEY h = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, toWide(key).c_str(), 0, KEY_QUERY_VALUE, &h) != ERROR_SUCCESS)
        return std::nullopt;
    RawValue v;
    DWORD size = 0;
    // Without a buffer the call only reports the type and the size in bytes; the second call below
    // fetches the data.
    LONG rc = RegQueryValueExW(h, toWide(name).c_str(), nullptr, &v.type, nullptr, &size);
    if (rc == ERROR_SUCCESS) {
        v.bytes.resize(size);
        rc = RegQueryValueExW(h, toWide(name).c_str(), nullptr, &v.type, v.bytes.data(), &size);
        v.bytes.resize(size);
    }
    // The result is kept in rc so that the key is closed on failure too.
    RegCloseKey(h);
    if (rc != ERROR_SUCCESS)
        return std::nullopt;
    return v;
}

// Stores exactly the bytes given, adding no terminator, which lets ReadStored set up values that
// are not well formed. The size is in bytes, not characters.
void writeRaw(const std::string &key, const std::string &name, DWORD type, const void *data, DWORD size)
{
    HKEY h = nullptr;
    ASSERT_EQ(
        RegCreateKeyExW(HKEY_CURRENT_USER, toWide(key).c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &h, nullptr),
        ERROR_SUCCESS);
    ASSERT_EQ(RegSetValueExW(h, toWide(name).c_str(), 0, type, static_cast<const BYTE *>(data), size), ERROR_SUCCESS);
    RegCloseKey(h);
}

bool keyExists(const std::string &key)
{
    HKEY h = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, toWide(key).c_str(), 0, KEY_READ, &h) != ERROR_SUCCESS)
        return false;
    RegCloseKey(h);
    return true;
}

void deleteTree(const std::string &key)
{
    // Results are ignored, so tests may call this to clear leftovers even when the key does not
    // exist.
    RegDeleteTreeW(HKEY_CURRENT_USER, toWide(key).c_str());
    RegDeleteKeyW(HKEY_CURRENT_USER, toWide(key).c_str());
}

// A "REG_SZ" value as the system should hold it: UTF-16 with one terminator.
void expectStoredString(const std::string &key, const std::string &name, const std::wstring &expected)
{
    // Checked before it is dereferenced: a missing value ends the helper here with the value's
    // name in the message.
    const auto raw = readRaw(key, name);
    ASSERT_TRUE(raw) << name;
    EXPECT_EQ(raw->type, DWORD(REG_SZ)) << name;
    // The terminator is part of the comparison, so a value stored without one, or with two, fails.
    EXPECT_EQ(raw->text(), expected + L'\0') << name;
}

// A folder of its own under %TEMP%, with letters outside the ANSI code page.
class TempDir
{
public:
    TempDir()
    {
        static int counter = 0;
        wchar_t tmp[MAX_PATH + 1];
        GetTempPathW(MAX_PATH + 1, tmp);
        // The process id keeps simultaneous runs apart, and the counter keeps apart the folders
        // made within one run.
        path_ = fs::path(tmp)
            / (L"sb-Été-日本-" + std::to_wstring(GetCurrentProcessId()) + L"-" + std::to_wstring(++counter));
        fs::create_directories(path_);
    }
    ~TempDir()
    {
        // With an error code the removal does not throw on a file that is still in use, which in a
        // destructor would end the program.
        std::error_code ec;
        fs::remove_all(path_, ec);
    }
    const fs::path &path() const { return path_; }

private:
    fs::path path_;
};

void writeFile(const fs::path &p, const std::string &content)
{
    // Binary, so that the bytes on disk are exactly the content. The stream closes on return,
    // before a test replaces or reads the file.
    std::ofstream f(p, std::ios::binary);
    f << content;
}

std::optional<std::string> readFile(const fs::path &p)
{
    std::ifstream f(p, std::ios::binary);
    // Nothing for a file that cannot be opened, as distinct from an empty string for an empty
    // file; the replace tests need the difference.
    if (!f)
        return std::nullopt;
    return std::string(std::istreambuf_iterator<char>(f), {});
}

std::string utf8Of(const fs::path &p)
{
    return toUtf8(p.wstring());
}

std::wstring selfPath()
{
    // Long enough for the longest path Windows takes, so the returned length can be used directly.
    wchar_t buf[32768];
    const DWORD n = GetModuleFileNameW(nullptr, buf, 32768);
    return std::wstring(buf, n);
}

// Starts `exe` with the given arguments (none may contain a quote).
HANDLE startChild(const std::wstring &exe, const std::vector<std::wstring> &args)
{
    // The program's path goes first, as by convention, which makes the job name args[1] in the
    // child. The quotes keep paths with spaces in one piece.
    std::wstring cmd = L"\"" + exe + L"\"";
    for (const auto &a : args)
        cmd += L" \"" + a + L"\"";
    STARTUPINFOW si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    // The command line is passed as a writable buffer because CreateProcessW may change it.
    // Handles are not inherited, so a child reaches the parent's events by name.
    if (!CreateProcessW(exe.c_str(), cmd.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi))
        return nullptr;
    // Only the process handle is handed on; the caller owns it, and waitChild closes it.
    CloseHandle(pi.hThread);
    return pi.hProcess;
}

// The child's exit code, or -1 when it did not start or end in time.
long waitChild(HANDLE process)
{
    if (!process)
        return -1;
    // Stays in place after a timeout and reads as -1, since long has 32 bits here. The 99 given to
    // TerminateProcess is not read back.
    DWORD code = DWORD(-1);
    if (WaitForSingleObject(process, 60000) == WAIT_OBJECT_0)
        GetExitCodeProcess(process, &code);
    else
        TerminateProcess(process, 99);
    CloseHandle(process);
    return long(code);
}

// Runs this executable as a child and returns only when it has ended, so whatever the child held
// has been let go by then.
long runChild(const std::vector<std::wstring> &args)
{
    return waitChild(startChild(selfPath(), args));
}

// ---- Child jobs ------------------------------------------------------------

int childMain(const std::vector<std::wstring> &args)
{
    // main calls this only when args[1] exists. Each job also checks its argument count, and a
    // wrong count falls through to exit code 2, apart from the jobs' own 0 and 1.
    const std::wstring &job = args[1];
    if (job == L"--child-guard" && args.size() == 3) // take the guard and leave
        return platform::acquireSingleInstance(toUtf8(args[2])) ? 0 : 1;
    if (job == L"--child-hold" && args.size() == 5) { // take it, hold it until told
        // The guard is requested before the ready event is set, so once the parent wakes the
        // outcome is settled.
        const bool got = platform::acquireSingleInstance(toUtf8(args[2]));
        HANDLE ready = OpenEventW(EVENT_MODIFY_STATE, FALSE, args[3].c_str());
        HANDLE release = OpenEventW(SYNCHRONIZE, FALSE, args[4].c_str());
        if (!ready || !release)
            return 3;
        SetEvent(ready);
        // The limit keeps a child from staying behind for ever if the parent dies before setting
        // the event.
        WaitForSingleObject(release, 60000);
        return got ? 0 : 1;
    }
    if (job == L"--child-replace" && args.size() == 5) { // replace, report the reason
        std::string reason;
        const bool ok = platform::replaceFileAtomic(toUtf8(args[2]), toUtf8(args[3]), &reason);
        // The reason goes through a file because the exit code can only say whether the replace
        // worked.
        std::ofstream out(fs::path(args[4]), std::ios::binary);
        out << reason;
        return ok ? 0 : 1;
    }
    if (job == L"--child-exepath" && args.size() == 3) {
        std::ofstream out(fs::path(args[2]), std::ios::binary);
        out << platform::executablePath();
        return out ? 0 : 1;
    }
    return 2;
}

// ---- Registry ----------------------------------------------------------------

struct DesktopCase {
    // Also becomes the test's name, so it must be made of letters and digits.
    const char *mode;
    const char *wallpaper; // UTF-8
    // Spelled out with escapes so that the expected UTF-16 does not come from toWide, which is
    // itself under test.
    const wchar_t *wideWallpaper;
    const char *tile;
    const char *style;
};

// GoogleTest finds this overload by the argument's type and prints the mode in its messages
// instead of the struct's raw bytes.
void PrintTo(const DesktopCase &c, std::ostream *os)
{
    *os << c.mode;
}

class DesktopValues : public testing::TestWithParam<DesktopCase>
{
};

TEST_P(DesktopValues, WrittenAsUtf16StringsAndReadBack)
{
    // The raw check and the read back are both needed: an encoding mistake made alike in writing
    // and in reading would cancel out in a round trip.
    const DesktopCase &c = GetParam();
    platform::regWriteString(platform::DesktopKey, "WallPaper", c.wallpaper);
    platform::regWriteString(platform::DesktopKey, "TileWallpaper", c.tile);
    platform::regWriteString(platform::DesktopKey, "WallpaperStyle", c.style);

    // What other programs (and the desktop) see.
    expectStoredString(platform::DesktopKey, "WallPaper", c.wideWallpaper);
    expectStoredString(platform::DesktopKey, "TileWallpaper", toWide(c.tile));
    expectStoredString(platform::DesktopKey, "WallpaperStyle", toWide(c.style));

    EXPECT_EQ(platform::regReadString(platform::DesktopKey, "WallPaper"), c.wallpaper);
    EXPECT_EQ(platform::regReadString(platform::DesktopKey, "TileWallpaper"), c.tile);
    EXPECT_EQ(platform::regReadString(platform::DesktopKey, "WallpaperStyle"), c.style);
}

// The three value pairs are "0" and "2" to stretch, "1" and "2" to tile, "0" and "0" to centre.
// The paths go from plain ASCII through accents to Cyrillic, Japanese and an emoji, which takes
// two UTF-16 units.
INSTANTIATE_TEST_SUITE_P(
    Modes, DesktopValues,
    testing::Values(
        DesktopCase{"Stretch", "C:\\Images\\plage.bmp", L"C:\\Images\\plage.bmp", "0", "2"},
        DesktopCase{"Tile", "C:\\Users\\Hélène\\Été à Noël\\forêt.bmp",
                    L"C:\\Users\\H\u00e9l\u00e8ne\\\u00c9t\u00e9 \u00e0 No\u00ebl\\for\u00eat.bmp", "1", "2"},
        DesktopCase{"Center", "C:\\Фото\\日本の海 🌊\\ShuffleBackdrop.bmp",
                    L"C:\\\u0424\u043e\u0442\u043e\\\u65e5\u672c\u306e\u6d77 \U0001F30A\\ShuffleBackdrop.bmp", "0",
                    "0"}),
    [](const testing::TestParamInfo<DesktopCase> &info) { return std::string(info.param.mode); });

TEST(Registry, EmptyingWallPaperLeavesTheOtherValues)
{
    // All three start out non-empty, so a write that touched the wrong value would show below.
    platform::regWriteString(platform::DesktopKey, "WallPaper", "C:\\Images\\plage.bmp");
    platform::regWriteString(platform::DesktopKey, "TileWallpaper", "1");
    platform::regWriteString(platform::DesktopKey, "WallpaperStyle", "2");

    platform::regWriteString(platform::DesktopKey, "WallPaper", "");

    // An empty string, not a missing value: "no wallpaper" to the system.
    expectStoredString(platform::DesktopKey, "WallPaper", L"");
    EXPECT_EQ(platform::regReadString(platform::DesktopKey, "WallPaper"), "");
    expectStoredString(platform::DesktopKey, "TileWallpaper", L"1");
    expectStoredString(platform::DesktopKey, "WallpaperStyle", L"2");
}

TEST(Registry, RunValueCreatedDeletedAndDeletedAgain)
{
    // The write below passes false, which means the key is not created, so it has to be there
    // already.
    ASSERT_TRUE(keyExists(platform::RunKey)) << "a fresh profile has the Run key";
    std::string command = "\"";
    command += platform::executablePath();
    command += "\" /WinRun";

    platform::regWriteString(platform::RunKey, "ShuffleBackdrop", command, false);
    // The expected path comes from selfPath, a direct system call, and so checks executablePath as
    // well.
    expectStoredString(platform::RunKey, "ShuffleBackdrop", L"\"" + selfPath() + L"\" /WinRun");

    EXPECT_TRUE(platform::regDeleteValue(platform::RunKey, "ShuffleBackdrop"));
    EXPECT_FALSE(readRaw(platform::RunKey, "ShuffleBackdrop"));
    // Deleting a value that is already gone returns false and does not throw; the key itself must
    // survive both calls.
    EXPECT_FALSE(platform::regDeleteValue(platform::RunKey, "ShuffleBackdrop"));
    EXPECT_TRUE(keyExists(platform::RunKey));
}

TEST(Registry, MissingKeyWithoutCreateIsTheValueError)
{
    const std::string key = kTestRoot + "\\Absente";
    // A key left by an interrupted run would let the write succeed.
    deleteTree(kTestRoot);
    try {
        platform::regWriteString(key, "ShuffleBackdrop", "x", false);
        FAIL() << "no error";
    } catch (const platform::Error &e) {
        // The message names the value, not the key, and is compared letter for letter.
        EXPECT_STREQ(e.what(), "Echec à la définition des données pour 'ShuffleBackdrop'");
    }
    // The refused write must not have created any part of the path, and deleting or reading under
    // the absent key reports nothing without throwing.
    EXPECT_FALSE(keyExists(key));
    EXPECT_FALSE(keyExists(kTestRoot));
    EXPECT_FALSE(platform::regDeleteValue(key, "ShuffleBackdrop"));
    EXPECT_FALSE(platform::regReadString(key, "ShuffleBackdrop"));
}

TEST(Registry, KeyThatCannotBeCreatedIsTheKeyError)
{
    // A key name longer than the registry allows.
    const std::string key = kTestRoot + "\\" + std::string(300, 'k');
    try {
        // The last argument is left out here, and the key is then created when absent; 300
        // characters exceed the 255 allowed for one key name.
        platform::regWriteString(key, "Valeur", "x");
        FAIL() << "no error";
    } catch (const platform::Error &e) {
        EXPECT_EQ(std::string(e.what()), "Echec à la création de la clé " + key);
    }
    // The parent key may have been created before the long name was refused.
    deleteTree(kTestRoot);
}

TEST(Registry, CreatesMissingKeysWithAnyLetters)
{
    const std::string key = kTestRoot + "\\Thème été\\日本";
    // Starting from nothing, the write has to create the root and both levels under it.
    deleteTree(kTestRoot);
    platform::regWriteString(key, "Répertoire 日本", "D:\\Fonds d'écran\\日本");
    expectStoredString(key, "Répertoire 日本", L"D:\\Fonds d'\u00e9cran\\\u65e5\u672c");
    EXPECT_EQ(platform::regReadString(key, "Répertoire 日本"), "D:\\Fonds d'écran\\日本");
    EXPECT_TRUE(platform::regDeleteValue(key, "Répertoire 日本"));
    EXPECT_FALSE(platform::regReadString(key, "Répertoire 日本"));
    deleteTree(kTestRoot);
}

// Values stored by other programs need not look like ours.
struct StoredCase {
    const char *name;
    DWORD type;
    std::wstring data; // stored as is, with exactly these characters
    // No value means that the type is not one to be read as text.
    std::optional<std::string> expected;
};

void PrintTo(const StoredCase &c, std::ostream *os)
{
    *os << c.name;
}

class ReadStored : public testing::TestWithParam<StoredCase>
{
};

TEST_P(ReadStored, ReadsWhatIsThere)
{
    const StoredCase &c = GetParam();
    const std::string key = kTestRoot + "\\Lecture";
    // The length is passed in bytes: "Terminated" has 4 characters and stores 8 bytes, "Empty"
    // stores none.
    writeRaw(key, c.name, c.type, c.data.data(), DWORD(c.data.size() * sizeof(wchar_t)));
    EXPECT_EQ(platform::regReadString(key, c.name), c.expected);
    deleteTree(kTestRoot);
}

// The explicit lengths keep the terminators that a plain literal would lose. "Expand" counts 10
// characters: 8 of text, the written terminator and the literal's own. Its %TEMP% must come back
// unexpanded.
INSTANTIATE_TEST_SUITE_P(
    Forms, ReadStored,
    testing::Values(StoredCase{"Terminated", REG_SZ, std::wstring(L"abc\0", 4), "abc"},
                    StoredCase{"Unterminated", REG_SZ, L"abc", "abc"},
                    StoredCase{"TwoTerminators", REG_SZ, std::wstring(L"\u00e9t\u00e9\0\0", 5), "été"},
                    StoredCase{"Empty", REG_SZ, std::wstring(), ""},
                    StoredCase{"Expand", REG_EXPAND_SZ, std::wstring(L"%TEMP%\\x\0", 10), "%TEMP%\\x"},
                    // Larger than the first read buffer.
                    StoredCase{"Long", REG_SZ, std::wstring(5000, L'\u00e9'),
                               [] {
                                   // Each letter takes 2 bytes in UTF-8 and 2 in UTF-16, so both
                                   // forms are 10000 bytes long.
                                   std::string s;
                                   for (int i = 0; i < 5000; ++i)
                                       s += "é";
                                   return s;
                               }()},
                    StoredCase{"Binary", REG_BINARY, L"abc", std::nullopt}),
    [](const testing::TestParamInfo<StoredCase> &info) { return std::string(info.param.name); });

TEST(Registry, MissingValueReadsAsNothing)
{
    // An absent value in an existing key and an absent key give the same empty answer.
    EXPECT_FALSE(platform::regReadString(platform::DesktopKey, "PasDeTelleValeur"));
    EXPECT_FALSE(platform::regReadString(kTestRoot + "\\Nulle part", "WallPaper"));
}

// ---- Desktop -------------------------------------------------------------------

// The desktop is told to read the values again: it is handed the change
// (true) and leaves the values as they were written, a name outside the
// ANSI code page or an empty one alike.
TEST(Desktop, BroadcastHandsTheChangeOverAndKeepsTheValues)
{
    for (const std::string wallpaper : {"C:\\Фото\\日本の海.bmp", ""}) {
        platform::regWriteString(platform::DesktopKey, "WallPaper", wallpaper);
        EXPECT_TRUE(platform::broadcastWallpaperChange()) << wallpaper;
        // Compared as an optional, so that for the empty wallpaper a deleted value does not pass
        // for an empty one.
        EXPECT_EQ(platform::regReadString(platform::DesktopKey, "WallPaper"), std::optional<std::string>(wallpaper));
    }
}

// The query must work on whatever COM state the calling thread is in, and
// leave that state as it found it.
enum class ComState { None, SingleThreaded, MultiThreaded };

void PrintTo(ComState s, std::ostream *os)
{
    *os << int(s);
}

class ActiveDesktopQuery : public testing::TestWithParam<ComState>
{
};

TEST_P(ActiveDesktopQuery, AnswersAndLeavesComAsItWas)
{
    const ComState state = GetParam();
    std::vector<platform::ActiveDesktopState> answers;
    // Starts as a failure, so the test cannot pass unless the thread really stored a result.
    HRESULT after = E_FAIL;
    // COM is initialised per thread; a new thread starts with none, and the test's own thread
    // stays untouched.
    std::thread t([&] {
        if (state == ComState::SingleThreaded)
            CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
        if (state == ComState::MultiThreaded)
            CoInitializeEx(nullptr, COINIT_MULTITHREADED);
        // Asked several times, because a query that upset the thread's COM state could still
        // answer correctly the first time.
        for (int i = 0; i < 3; ++i)
            answers.push_back(platform::queryActiveDesktop());
        // Asking again in the thread's own model: S_FALSE when it is still
        // initialised, S_OK when it had none; RPC_E_CHANGED_MODE means the
        // query left an apartment behind.
        after = CoInitializeEx(nullptr,
                               state == ComState::MultiThreaded || state == ComState::None ? COINIT_MULTITHREADED
                                                                                           : COINIT_APARTMENTTHREADED);
        // Undoes the probe just above; the next call undoes the thread's initial set-up, which the
        // NoCom case never made.
        if (SUCCEEDED(after))
            CoUninitialize();
        if (state != ComState::None)
            CoUninitialize();
    });
    // The thread writes answers and after, so they may be read only once it has ended.
    t.join();

    ASSERT_EQ(answers.size(), 3u);
    for (auto a : answers) {
        if (underWine()) // the object exists, its methods are not implemented
            EXPECT_EQ(a, platform::ActiveDesktopState::Off);
        else
            EXPECT_NE(a, platform::ActiveDesktopState::Unavailable);
    }
    // With no COM at the start the probe must be the first initialisation, S_OK; otherwise it must
    // find the thread's own still in force, S_FALSE.
    EXPECT_EQ(after, state == ComState::None ? S_OK : S_FALSE);
}

INSTANTIATE_TEST_SUITE_P(ThreadStates, ActiveDesktopQuery,
                         testing::Values(ComState::None, ComState::SingleThreaded, ComState::MultiThreaded),
                         [](const testing::TestParamInfo<ComState> &info) {
                             switch (info.param) {
                             case ComState::None:
                                 return std::string("NoCom");
                             case ComState::SingleThreaded:
                                 return std::string("Apartment");
                             case ComState::MultiThreaded:
                                 return std::string("MultiThreaded");
                             }
                             return std::string();
                         });

// A stand-in shell object, registered for this apartment under the Active
// Desktop class: it checks the record and reserved argument the query passes,
// answers as told, and counts its references. A call through the wrong
// method slot lands in WrongMethod.
struct FakeDesktop {
    // Must stay the first member: a COM caller takes the object's first pointer as the address of
    // its method table.
    const void *const *methods;
    // Only counted; the object lives on the test's stack and is not deleted at zero.
    LONG refs = 0;
    HRESULT result = S_OK;
    // When false, the caller's record is left as it came, whatever result is returned.
    bool fill = true;
    BOOL active = FALSE;
    DWORD seenSize = 0;
    // Starts with a value other than 0, so the test can tell that 0 was really passed.
    DWORD seenReserved = 0xFFFFFFFF;
    int queries = 0;
    int wrongCalls = 0;
};

const IID kIidUnknown = {0x00000000, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
const IID kIidClassFactory = {0x00000001, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
// The fake factory is registered under this class, so a query that asks COM for another one does
// not reach the fake.
const CLSID kClsidActiveDesktop = {0x75048700, 0xEF1F, 0x11D0, {0x98, 0x88, 0x00, 0x60, 0x97, 0xDE, 0xAC, 0xF9}};
const IID kIidActiveDesktop = {0xF490EB00, 0x1240, 0x11D1, {0x98, 0x88, 0x00, 0x60, 0x97, 0xDE, 0xAC, 0xF9}};

// Three 4-byte fields, 12 bytes in all, the size the query must announce in dwSize.
struct FakeOptions {
    DWORD dwSize;
    BOOL fEnableComponents;
    BOOL fActiveDesktop;
};

HRESULT STDMETHODCALLTYPE FakeQueryInterface(FakeDesktop *self, REFIID iid, void **out)
{
    // Any other interface is refused with a null pointer. Each success adds a reference that the
    // caller has to release, which the test checks at the end.
    if (iid == kIidUnknown || iid == kIidActiveDesktop) {
        ++self->refs;
        *out = self;
        return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
}
ULONG STDMETHODCALLTYPE FakeAddRef(FakeDesktop *self)
{
    return ULONG(++self->refs);
}
ULONG STDMETHODCALLTYPE FakeRelease(FakeDesktop *self)
{
    return ULONG(--self->refs);
}
HRESULT STDMETHODCALLTYPE WrongMethod(FakeDesktop *self)
{
    // Counted, because the failure code alone could be taken for an ordinary refusal by the shell.
    ++self->wrongCalls;
    return E_FAIL;
}
HRESULT STDMETHODCALLTYPE FakeGetDesktopItemOptions(FakeDesktop *self, FakeOptions *options, DWORD reserved)
{
    ++self->queries;
    // What the caller passed is noted before the record is changed, for the test to check
    // afterwards.
    self->seenSize = options->dwSize;
    self->seenReserved = reserved;
    if (self->fill) {
        options->fEnableComponents = TRUE;
        options->fActiveDesktop = self->active;
    }
    return self->result;
}

// IUnknown, then the interface's own methods, GetDesktopItemOptions being the
// eighth of them; the later slots are there in case the call lands too far.
const void *const kFakeDesktopMethods[] = {
    reinterpret_cast<const void *>(&FakeQueryInterface),
    reinterpret_cast<const void *>(&FakeAddRef),
    reinterpret_cast<const void *>(&FakeRelease),
    reinterpret_cast<const void *>(&WrongMethod), // ApplyChanges
    reinterpret_cast<const void *>(&WrongMethod), // GetWallpaper
    reinterpret_cast<const void *>(&WrongMethod), // setWallpaper
    reinterpret_cast<const void *>(&WrongMethod), // GetWallpaperOptions
    reinterpret_cast<const void *>(&WrongMethod), // SetWallpaperOptions
    reinterpret_cast<const void *>(&WrongMethod), // GetPattern
    reinterpret_cast<const void *>(&WrongMethod), // SetPattern
    reinterpret_cast<const void *>(&FakeGetDesktopItemOptions),
    reinterpret_cast<const void *>(&WrongMethod), // SetDesktopItemOptions
    reinterpret_cast<const void *>(&WrongMethod),
    reinterpret_cast<const void *>(&WrongMethod),
    reinterpret_cast<const void *>(&WrongMethod),
    reinterpret_cast<const void *>(&WrongMethod),
};

struct FakeFactory {
    // First for the same reason as in FakeDesktop.
    const void *const *methods;
    LONG refs = 0;
    FakeDesktop *object = nullptr; // nullptr: creation fails
};

HRESULT STDMETHODCALLTYPE FactoryQueryInterface(FakeFactory *self, REFIID iid, void **out)
{
    if (iid == kIidUnknown || iid == kIidClassFactory) {
        ++self->refs;
        *out = self;
        return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
}
ULONG STDMETHODCALLTYPE FactoryAddRef(FakeFactory *self)
{
    return ULONG(++self->refs);
}
ULONG STDMETHODCALLTYPE FactoryRelease(FakeFactory *self)
{
    return ULONG(--self->refs);
}
// Creation is a QueryInterface on the prepared object, so the new reference is counted there and
// an unknown interface is refused. Without an object it answers as if the class were not
// registered.
HRESULT STDMETHODCALLTYPE FactoryCreateInstance(FakeFactory *self, IUnknown *, REFIID iid, void **out)
{
    *out = nullptr;
    if (!self->object)
        return REGDB_E_CLASSNOTREG;
    return FakeQueryInterface(self->object, iid, out);
}
HRESULT STDMETHODCALLTYPE FactoryLockServer(FakeFactory *, BOOL)
{
    // Nothing to lock: the factory lives until the test function returns.
    return S_OK;
}

// The order is fixed by IClassFactory: the three IUnknown methods, then CreateInstance and
// LockServer. COM calls them by position.
const void *const kFakeFactoryMethods[] = {
    reinterpret_cast<const void *>(&FactoryQueryInterface), reinterpret_cast<const void *>(&FactoryAddRef),
    reinterpret_cast<const void *>(&FactoryRelease),        reinterpret_cast<const void *>(&FactoryCreateInstance),
    reinterpret_cast<const void *>(&FactoryLockServer),
};

struct ShellCase {
    const char *name;
    bool created;
    HRESULT result;
    bool fill;
    BOOL active;
    platform::ActiveDesktopState expected;
};

void PrintTo(const ShellCase &c, std::ostream *os)
{
    *os << c.name;
}

class ActiveDesktopAnswer : public testing::TestWithParam<ShellCase>
{
};

// Registers the fake factory with COM, lets the real query find it, then compares both the answer
// and the way the fake was called.
TEST_P(ActiveDesktopAnswer, FollowsTheShellsRecord)
{
    const ShellCase &c = GetParam();
    FakeDesktop desktop;
    desktop.methods = kFakeDesktopMethods;
    desktop.result = c.result;
    desktop.fill = c.fill;
    desktop.active = c.active;
    FakeFactory factory;
    factory.methods = kFakeFactoryMethods;
    factory.object = c.created ? &desktop : nullptr;

    // If registration failed this would stay On: the cases expecting another answer then fail on
    // it, and the two expecting On fail on the query count.
    platform::ActiveDesktopState answer = platform::ActiveDesktopState::On;
    std::thread t([&] {
        // The registration and the query share this thread and its apartment, so COM hands over
        // the fake's own pointers and the calls go directly to its table.
        CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
        DWORD cookie = 0;
        if (SUCCEEDED(CoRegisterClassObject(kClsidActiveDesktop, reinterpret_cast<IUnknown *>(&factory),
                                            CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE, &cookie))) {
            answer = platform::queryActiveDesktop();
            // Takes the factory back from COM while the apartment still exists and the factory is
            // still alive.
            CoRevokeClassObject(cookie);
        }
        CoUninitialize();
    });
    t.join();

    EXPECT_EQ(answer, c.expected);
    EXPECT_EQ(desktop.wrongCalls, 0) << "a method other than GetDesktopItemOptions was called";
    // Creation takes at least one reference, so zero means that the query gave back as many as it
    // took.
    EXPECT_EQ(desktop.refs, 0) << "every reference released";
    if (c.created) {
        EXPECT_EQ(desktop.queries, 1);
        // The size of the three-field record; the reserved argument has to be 0.
        EXPECT_EQ(desktop.seenSize, 12u);
        EXPECT_EQ(desktop.seenReserved, 0u);
    }
}

// In "FailsWithoutFilling" the fake would say active but writes nothing, so Off has to come from
// the record as the query prepared it.
INSTANTIATE_TEST_SUITE_P(
    Shell, ActiveDesktopAnswer,
    testing::Values(ShellCase{"On", true, S_OK, true, TRUE, platform::ActiveDesktopState::On},
                    ShellCase{"Off", true, S_OK, true, FALSE, platform::ActiveDesktopState::Off},
                    // The result code is not examined: what the record says counts.
                    ShellCase{"OnDespiteFailureCode", true, E_FAIL, true, TRUE, platform::ActiveDesktopState::On},
                    ShellCase{"FailsWithoutFilling", true, E_NOTIMPL, false, TRUE, platform::ActiveDesktopState::Off},
                    ShellCase{"CannotBeCreated", false, S_OK, true, TRUE, platform::ActiveDesktopState::Unavailable}),
    [](const testing::TestParamInfo<ShellCase> &info) { return std::string(info.param.name); });

// ---- Process -------------------------------------------------------------------

TEST(Process, SingleInstanceGuardAcrossProcesses)
{
    // The process id in the names keeps two runs of the tests from meeting on the same guard or
    // events.
    const std::wstring tag = std::to_wstring(GetCurrentProcessId());
    const std::wstring name = L"ShuffleBackdrop-essai-\u00e9\u65e5-" + tag;
    const std::wstring readyName = L"sb-ready-" + tag, releaseName = L"sb-release-" + tag;
    // Manual reset, so an event stays set once signalled. Both are created before the child
    // starts, because the child only opens existing ones.
    HANDLE ready = CreateEventW(nullptr, TRUE, FALSE, readyName.c_str());
    HANDLE release = CreateEventW(nullptr, TRUE, FALSE, releaseName.c_str());
    ASSERT_TRUE(ready && release);

    HANDLE first = startChild(selfPath(), {L"--child-hold", name, readyName, releaseName});
    ASSERT_TRUE(first);
    // Without this wait the next child could ask for the guard before the first one has it.
    ASSERT_EQ(WaitForSingleObject(ready, 60000), WAIT_OBJECT_0);

    EXPECT_EQ(runChild({L"--child-guard", name}), 1) << "a second instance is refused";
    EXPECT_FALSE(platform::acquireSingleInstance(toUtf8(name))) << "so is this process";

    SetEvent(release);
    // Waits for the holder to exit, not merely to be told, so that the guard is free for the next
    // line. Its 0 confirms that it had the guard all along.
    EXPECT_EQ(waitChild(first), 0) << "the first instance had the guard";
    // Would also fail if the refused attempt in this process had left something holding the name.
    EXPECT_EQ(runChild({L"--child-guard", name}), 0) << "free again once the holder is gone";

    // Taken here, it is kept: a later child is refused.
    EXPECT_TRUE(platform::acquireSingleInstance(toUtf8(name)));
    // No handle is given back to release, so this process keeps the guard for the rest of its run;
    // the name is used by this test alone.
    EXPECT_EQ(runChild({L"--child-guard", name}), 1);
    CloseHandle(ready);
    CloseHandle(release);
}

TEST(Process, ExecutablePathOutsideTheAnsiCodePage)
{
    TempDir dir;
    // Mixes accented Latin and Cyrillic letters, which no single Western code page covers, so a
    // path taken through the ANSI functions would come back altered.
    const fs::path folder = dir.path() / L"Programmes \u00e0 moi \u0424\u043e\u0442\u043e";
    fs::create_directories(folder);
    const fs::path exe = folder / L"ShuffleBackdrop.exe";
    fs::copy_file(selfPath(), exe);
    const fs::path out = dir.path() / L"path.txt";

    // The copy is started under its new path, so the child reports that path and not the test
    // program's.
    ASSERT_EQ(waitChild(startChild(exe.wstring(), {L"--child-exepath", out.wstring()})), 0);
    EXPECT_EQ(readFile(out), utf8Of(exe));
}

// The self-update from both sides. The new version, running as update.exe,
// may take the program's name: a running image can be renamed. The old
// program cannot be replaced while it runs: the replace fails and both files
// stay.
TEST(Process, SelfUpdateFromTheRunningNewVersion)
{
    TempDir dir;
    const fs::path program = dir.path() / L"ShuffleBackdrop.exe";
    const fs::path update = dir.path() / L"update.exe";
    // A small text file is enough for the old program, which does not run in this test.
    writeFile(program, "ancienne version");
    fs::copy_file(selfPath(), update);
    const fs::path out = dir.path() / L"raison.txt";

    // The child is update.exe itself, renaming its own running image over the program; on failure
    // its reason is printed.
    EXPECT_EQ(waitChild(startChild(update.wstring(),
                                   {L"--child-replace", update.wstring(), program.wstring(), out.wstring()})),
              0)
        << readFile(out).value_or("");
    EXPECT_FALSE(fs::exists(update));
    // The size shows that the program's name now holds the copied executable and not the 16 bytes
    // of text.
    EXPECT_EQ(fs::file_size(program), fs::file_size(selfPath()));
}

TEST(Process, SelfUpdateOverTheRunningProgramFailsWithoutLoss)
{
    TempDir dir;
    const fs::path program = dir.path() / L"ShuffleBackdrop.exe";
    const fs::path update = dir.path() / L"update.exe";
    // The roles are turned round: the real executable is now the program, so it is the target that
    // runs during the replace, and the update is plain text.
    fs::copy_file(selfPath(), program);
    writeFile(update, "nouvelle version");
    const fs::path out = dir.path() / L"raison.txt";

    const long rc = waitChild(
        startChild(program.wstring(), {L"--child-replace", update.wstring(), program.wstring(), out.wstring()}));
    // Only Wine may skip; on Windows a replace that succeeds goes on and fails the next check.
    if (underWine() && rc == 0)
        GTEST_SKIP() << "Wine lets a running image be replaced";
    // Exactly 1, the job's own refusal, and not the -1 of a child that failed to start or the 2 of
    // an unknown job.
    EXPECT_EQ(rc, 1);
    EXPECT_EQ(readFile(out), "Accès refusé.");
    // The update is still whole and the program keeps its size, so the update can be tried again.
    EXPECT_EQ(readFile(update), "nouvelle version");
    EXPECT_EQ(fs::file_size(program), fs::file_size(selfPath()));
}

// ---- Atomic replace ----------------------------------------------------------------

struct ReplaceCase {
    const char *name;
    // Together with the next two fields, sets the scene before the replace; a file that does not
    // exist at the start must not appear after a failure.
    bool sourceExists;
    bool targetExists;
    bool targetOpen; // held open by another handle without delete sharing
    bool succeeds;
    const char *error; // nullptr: any French reason
};

void PrintTo(const ReplaceCase &c, std::ostream *os)
{
    *os << c.name;
}

class AtomicReplace : public testing::TestWithParam<ReplaceCase>
{
};

TEST_P(AtomicReplace, ReplacesOrLeavesEverything)
{
    const ReplaceCase &c = GetParam();
    TempDir dir;
    const fs::path source = dir.path() / L"update.exe";
    const fs::path target = dir.path() / L"ShuffleBackdrop.exe";
    if (c.sourceExists)
        writeFile(source, "nouvelle version");
    if (c.targetExists)
        writeFile(target, "ancienne version");
    HANDLE held = INVALID_HANDLE_VALUE;
    // Readers are admitted but deletion is not shared, so Windows refuses to put another file
    // under this name while the handle is open.
    if (c.targetOpen)
        held = CreateFileW(target.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);

    // A marker: on success the function must leave the caller's text alone.
    std::string error = "inchangé";
    const bool ok = platform::replaceFileAtomic(utf8Of(source), utf8Of(target), &error);
    // Closed before the checks, and before TempDir removes the folder, which an open file would
    // prevent.
    if (held != INVALID_HANDLE_VALUE)
        CloseHandle(held);

    EXPECT_EQ(ok, c.succeeds);
    if (c.succeeds) {
        EXPECT_EQ(readFile(target), "nouvelle version");
        EXPECT_FALSE(fs::exists(source));
        EXPECT_EQ(error, "inchangé");
        return;
    }
    // Nothing deleted, nothing changed.
    EXPECT_EQ(readFile(target), c.targetExists ? std::optional<std::string>("ancienne version") : std::nullopt);
    EXPECT_EQ(readFile(source), c.sourceExists ? std::optional<std::string>("nouvelle version") : std::nullopt);
    // Where the case gives no exact text, the reason must be non-empty and must not contain
    // "Erreur système".
    if (c.error)
        EXPECT_EQ(error, c.error);
    else
        EXPECT_TRUE(error.find("Erreur système") == std::string::npos && !error.empty()) << error;
    // The added letter names a file that no case creates, so this call must fail, here with no
    // place to put a reason.
    EXPECT_FALSE(platform::replaceFileAtomic(utf8Of(source) + "x", utf8Of(target), nullptr)) << "no reason wanted";
}

// With both files absent the reason is still the missing source. "TargetInUse" has all it needs
// except access to the target.
INSTANTIATE_TEST_SUITE_P(
    Cases, AtomicReplace,
    testing::Values(ReplaceCase{"TargetPresent", true, true, false, true, nullptr},
                    ReplaceCase{"TargetMissing", true, false, false, true, nullptr},
                    ReplaceCase{"SourceMissing", false, true, false, false, "Le fichier spécifié est introuvable."},
                    ReplaceCase{"BothMissing", false, false, false, false, "Le fichier spécifié est introuvable."},
                    ReplaceCase{"TargetInUse", true, true, true, false, nullptr}),
    [](const testing::TestParamInfo<ReplaceCase> &info) { return std::string(info.param.name); });

// ---- Text helpers ----------------------------------------------------------------

struct TextCase {
    const char *name;
    // A string object and not a pointer, so that the text may contain a NUL.
    std::string utf8;
    std::wstring wide;
};

void PrintTo(const TextCase &c, std::ostream *os)
{
    *os << c.name;
}

class Utf16 : public testing::TestWithParam<TextCase>
{
};

TEST_P(Utf16, ConvertsBothWays)
{
    EXPECT_EQ(toWide(GetParam().utf8), GetParam().wide);
    EXPECT_EQ(toUtf8(GetParam().wide), GetParam().utf8);
}

// The wave emoji takes 4 bytes in UTF-8 and the two units D83C DF0A in UTF-16; the x after it
// shows that the conversion goes on at the right place. "EmbeddedNul" must keep all 3 characters,
// so lengths count and not terminators.
INSTANTIATE_TEST_SUITE_P(Texts, Utf16,
                         testing::Values(TextCase{"Empty", "", L""}, TextCase{"Ascii", "plage.bmp", L"plage.bmp"},
                                         TextCase{"Latin", "Mosaïque été", L"Mosa\u00efque \u00e9t\u00e9"},
                                         TextCase{"Cjk", "日本", L"\u65e5\u672c"},
                                         TextCase{"Surrogates", "🌊x", L"\U0001F30Ax"},
                                         TextCase{"EmbeddedNul", std::string("a\0b", 3), std::wstring(L"a\0b", 3)}),
                         [](const testing::TestParamInfo<TextCase> &info) { return std::string(info.param.name); });

TEST(Utf16, InvalidBytesBecomeReplacementCharacters)
{
    // The byte FF cannot occur in UTF-8; it becomes one U+FFFD and its neighbours are kept. The
    // literal is split because b would otherwise be read as another hexadecimal digit.
    EXPECT_EQ(toWide("a\xFF"
                     "b"),
              L"a\uFFFDb");
}

TEST(systemErrorText, NeverEmpty)
{
    EXPECT_EQ(platform::win::systemErrorText(ERROR_FILE_NOT_FOUND), "Le fichier spécifié est introuvable.");
    // A code without a system message must still give some text.
    EXPECT_FALSE(platform::win::systemErrorText(0xDEADBEEF).empty());
}

// Windows' place for a user's settings, not the Linux rule's ".config":
// the system's own answer, which %APPDATA% also names.
TEST(Folders, ConfigFolderIsTheRoamingApplicationData)
{
    wchar_t appData[MAX_PATH] = {};
    // The call returns 0 when the variable is not set, which would leave nothing to compare with.
    ASSERT_GT(GetEnvironmentVariableW(L"APPDATA", appData, MAX_PATH), 0u);
    const std::string folder = platform::configFolder();
    EXPECT_EQ(folder, platform::win::toUtf8(appData));
    EXPECT_EQ(folder.find(".config"), std::string::npos);
}

// Settings an earlier copy kept in ".config" under the profile stay in use
// until the roaming folder holds the program's own folder.
TEST(Folders, EarlierSettingsFolderKeptWhileItHoldsTheSettings)
{
    // Cleared for this process, so that a value set outside cannot influence the folder chosen.
    SetEnvironmentVariableW(L"XDG_CONFIG_HOME", nullptr);
    wchar_t appDataBuffer[MAX_PATH] = {}, profileBuffer[MAX_PATH] = {};
    ASSERT_GT(GetEnvironmentVariableW(L"APPDATA", appDataBuffer, MAX_PATH), 0u);
    ASSERT_GT(GetEnvironmentVariableW(L"USERPROFILE", profileBuffer, MAX_PATH), 0u);
    const std::wstring appData = appDataBuffer, earlier = std::wstring(profileBuffer) + L"\\.config";
    const std::wstring earlierFolder = earlier + L"\\ShuffleBackdrop", ini = earlierFolder + L"\\ShuffleBackdrop.ini";
    const std::wstring newFolder = appData + L"\\ShuffleBackdrop";
    // The test creates and removes this folder, so it stops here if one exists, before it could
    // touch a user's settings.
    ASSERT_EQ(GetFileAttributesW(newFolder.c_str()), INVALID_FILE_ATTRIBUTES);

    // Not checked, because ".config" may exist already; for the same reason it is not removed at
    // the end. The program's folder inside it must be new.
    CreateDirectoryW(earlier.c_str(), nullptr);
    ASSERT_TRUE(CreateDirectoryW(earlierFolder.c_str(), nullptr));
    // The earlier folder counts only once it holds the ini file, which is created next.
    EXPECT_EQ(platform::configFolder(), platform::win::toUtf8(appData)) << "a folder without settings";
    HANDLE f = CreateFileW(ini.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(f, INVALID_HANDLE_VALUE);
    CloseHandle(f);
    // The answer is the ".config" folder itself, not the program's folder within it.
    EXPECT_EQ(platform::configFolder(), platform::win::toUtf8(earlier));
    // Here the folder alone is enough, even empty, while the ini file still lies in the earlier
    // place.
    ASSERT_TRUE(CreateDirectoryW(newFolder.c_str(), nullptr));
    EXPECT_EQ(platform::configFolder(), platform::win::toUtf8(appData)) << "the roaming folder has its own";

    // The file goes before its folder, because RemoveDirectoryW removes only empty folders.
    RemoveDirectoryW(newFolder.c_str());
    DeleteFileW(ini.c_str());
    RemoveDirectoryW(earlierFolder.c_str());
}

} // namespace

// Serves both as the test runner and as the children the tests start.
int main(int argc, char **argv)
{
    // Wide arguments: the narrow argv would lose letters outside the ANSI page.
    int wargc = 0;
    wchar_t **wargv = CommandLineToArgvW(GetCommandLineW(), &wargc);
    // Copied first, because LocalFree releases the array and its strings in one block.
    std::vector<std::wstring> args(wargv, wargv + wargc);
    LocalFree(wargv);
    // Decided before GoogleTest starts, so a child does its one job and runs no tests. Searching
    // backwards from position 0 can match only at the start, which makes this a prefix test.
    if (args.size() > 1 && args[1].rfind(L"--child-", 0) == 0)
        return childMain(args);

    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
