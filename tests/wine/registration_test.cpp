// tarvik.ax registered and removed by the system's regsvr32: both COM classes, the filter in
// the DirectShow filter category as the device enumerator and the filter mapper see it; and
// the module's version record as GetFileVersionInfo reads it.
#include <gtest/gtest.h>

#include <windows.h>
#include <dshow.h>

#include <string>
#include <vector>

#include "harness.h"

namespace wt {
namespace {

// StringFromGUID2 writes the braced upper-case form, 38 characters and a terminator, so 40 is
// enough. The same text serves as a registry key name and as the string to compare with a
// moniker's CLSID.
std::wstring Guid(const GUID& g) {
  wchar_t text[40];
  StringFromGUID2(g, text, 40);
  return text;
}

// A string value of HKEY_CLASSES_ROOT; false when the key or value is missing.
bool ClassesValue(const std::wstring& key, const wchar_t* name, std::wstring* value) {
  // The size goes to RegGetValueW in bytes, not characters. A value too long for the buffer fails
  // the read and so counts as missing.
  wchar_t buffer[1024];
  DWORD cb = sizeof(buffer);
  // A null name reads the key's default value. The type filter makes a value such as a DWORD fail,
  // and RegGetValueW terminates the string it returns, so the buffer can be assigned directly.
  if (RegGetValueW(HKEY_CLASSES_ROOT, key.c_str(), name, RRF_RT_REG_SZ, nullptr, buffer, &cb) !=
      ERROR_SUCCESS) {
    return false;
  }
  *value = buffer;
  return true;
}

bool ClassesKeyExists(const std::wstring& key) {
  HKEY h = nullptr;
  if (RegOpenKeyExW(HKEY_CLASSES_ROOT, key.c_str(), 0, KEY_READ, &h) != ERROR_SUCCESS) return false;
  RegCloseKey(h);
  return true;
}

// Windows file names ignore case, so a path registered in other capitals still matches. Nothing is
// normalised: a short name or a relative path would compare as different.
bool SamePath(const std::wstring& a, const std::wstring& b) {
  return CompareStringOrdinal(a.c_str(), -1, b.c_str(), -1, TRUE) == CSTR_EQUAL;
}

// What a filter's moniker lists.
struct Listed {
  // While this is false the other fields are empty. When it is true, an empty field means that
  // property was missing or had another type.
  bool found = false;
  std::wstring friendlyName;
  std::vector<BYTE> filterData;
};

// Looks for the filter among the monikers and reads what it lists.
Listed FindListed(IEnumMoniker* monikers, const GUID& clsid) {
  Listed out;
  IMoniker* raw = nullptr;
  // Stops at the first match, or when Next returns anything but S_OK. S_FALSE marks the end of the
  // list and is a success code, so a FAILED test would not end the loop.
  while (!out.found && monikers->Next(1, &raw, nullptr) == S_OK) {
    ComPtr<IMoniker> moniker = ComPtr<IMoniker>::Adopt(raw);
    ComPtr<IPropertyBag> bag;
    // A moniker whose properties can't be opened is passed over, so one bad entry doesn't hide
    // those after it.
    if (FAILED(moniker->BindToStorage(nullptr, nullptr, IID_IPropertyBag, bag.PutVoid()))) continue;
    VARIANT v;
    VariantInit(&v);
    // The type is tested before bstrVal is touched, because the union holds a string only for
    // VT_BSTR. The comparison is case-sensitive and relies on both sides having the form
    // StringFromGUID2 gives.
    out.found =
        SUCCEEDED(bag->Read(L"CLSID", &v, nullptr)) && v.vt == VT_BSTR && Guid(clsid) == v.bstrVal;
    // Frees the string and sets the variant back to VT_EMPTY. Read takes the incoming type as the
    // type wanted, so v must be cleared before each reuse.
    VariantClear(&v);
    if (!out.found) continue;
    if (SUCCEEDED(bag->Read(L"FriendlyName", &v, nullptr)) && v.vt == VT_BSTR) {
      out.friendlyName = v.bstrVal;
    }
    VariantClear(&v);
    if (SUCCEEDED(bag->Read(L"FilterData", &v, nullptr)) && v.vt == (VT_ARRAY | VT_UI1)) {
      void* data = nullptr;
      if (SUCCEEDED(SafeArrayAccessData(v.parray, &data))) {
        const BYTE* bytes = static_cast<const BYTE*>(data);
        // The array holds bytes, so its element count is the size. The copy has to be made before
        // SafeArrayUnaccessData, after which the pointer may no longer be used.
        out.filterData.assign(bytes, bytes + v.parray->rgsabound[0].cElements);
        SafeArrayUnaccessData(v.parray);
      }
    }
    VariantClear(&v);
  }
  return out;
}

// The filter as the system device enumerator lists the DirectShow filter category.
Listed ListedFilter(const GUID& clsid) {
  ComPtr<ICreateDevEnum> devices;
  ComPtr<IEnumMoniker> monikers;
  // CreateClassEnumerator returns S_FALSE and no enumerator for an empty category, hence the
  // comparison with S_OK. COM must already be initialised on this thread.
  if (FAILED(CoCreateInstance(CLSID_SystemDeviceEnum, nullptr, CLSCTX_INPROC_SERVER,
                              IID_ICreateDevEnum, devices.PutVoid())) ||
      devices->CreateClassEnumerator(CLSID_LegacyAmFilterCategory, monikers.Put(), 0) != S_OK) {
    return {};
  }
  return FindListed(monikers.Get(), clsid);
}

// Whether the filter mapper offers our filter for an input type and an output type at the
// given minimum merit.
bool MapperMatches(const GUID& input, const GUID& output, DWORD merit) {
  ComPtr<IFilterMapper2> mapper;
  if (FAILED(CoCreateInstance(CLSID_FilterMapper2, nullptr, CLSCTX_INPROC_SERVER,
                              IID_IFilterMapper2, mapper.PutVoid()))) {
    // Some callers expect false, so a broken mapper has to be reported here or their checks would
    // pass for the wrong reason.
    ADD_FAILURE() << "no filter mapper";
    return false;
  }
  // Each type is a pair of GUIDs, major type then subtype. The count passed below is therefore 1,
  // although the array has two elements.
  const GUID in[2] = {MEDIATYPE_Video, input};
  const GUID out[2] = {MEDIATYPE_Video, output};
  ComPtr<IEnumMoniker> found;
  // The first TRUE asks for exact matches, so a filter registered with wildcard types doesn't
  // count. The other two require an input pin and an output pin.
  if (FAILED(mapper->EnumMatchingFilters(found.Put(), 0, TRUE, merit, TRUE, 1, in, nullptr, nullptr,
                                         FALSE, TRUE, 1, out, nullptr, nullptr))) {
    ADD_FAILURE() << "EnumMatchingFilters failed";
    return false;
  }
  return FindListed(found.Get(), CLSID_YuvCodec).found;
}

const struct {
  const GUID* clsid;
  const wchar_t* name;
} kClasses[] = {
    {&CLSID_YuvCodec, L"Zelk YUV Codec"},
    {&CLSID_YuvCodecPropertyPage, L"Zelk YUV Codec Property Page"},
};

TEST(Registration, Regsvr32RegistersBothClassesAndTheFilterThenRemovesThem) {
  ASSERT_FALSE(TarvikPath().empty()) << "give --tarvik=PATH";
  ASSERT_EQ(0, Regsvr32(false));

  for (const auto& c : kClasses) {
    const std::wstring key = L"CLSID\\" + Guid(*c.clsid);
    std::wstring name, module, threading;
    ASSERT_TRUE(ClassesValue(key, nullptr, &name)) << c.name;
    EXPECT_EQ(name, c.name);
    ASSERT_TRUE(ClassesValue(key + L"\\InprocServer32", nullptr, &module)) << c.name;
    EXPECT_TRUE(SamePath(module, WindowsPath(TarvikPath())))
        << "module registered: " << std::string(module.begin(), module.end());
    ASSERT_TRUE(ClassesValue(key + L"\\InprocServer32", L"ThreadingModel", &threading));
    EXPECT_EQ(threading, L"Both");
  }

  // Both classes come from the registered module by CLSID alone.
  ComPtr<IBaseFilter> filter;
  EXPECT_EQ(S_OK, CoCreateInstance(CLSID_YuvCodec, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                                   filter.PutVoid()));
  ComPtr<IPropertyPage> page;
  EXPECT_EQ(S_OK, CoCreateInstance(CLSID_YuvCodecPropertyPage, nullptr, CLSCTX_INPROC_SERVER,
                                   IID_IPropertyPage, page.PutVoid()));
  // Both objects are released before the removal below, so none is still alive when the classes
  // are unregistered.
  filter.Reset();
  page.Reset();

  Listed listed = ListedFilter(CLSID_YuvCodec);
  ASSERT_TRUE(listed.found) << "not in the DirectShow filter category";
  EXPECT_EQ(listed.friendlyName, L"Zelk YUV Codec");
  // The mapper's record begins with its version and the merit.
  ASSERT_GE(listed.filterData.size(), 8u);
  DWORD merit = 0;
  // Reads bytes 4 to 7, which is why at least 8 are required above. MERIT_DO_NOT_USE is 0x200000,
  // stored as 00 00 20 00.
  memcpy(&merit, listed.filterData.data() + 4, 4);
  EXPECT_EQ(merit, DWORD(MERIT_DO_NOT_USE));

  // The pins: every input type leads to RGB24, nothing else goes in or comes out, and a
  // merit above MERIT_DO_NOT_USE excludes the filter.
  for (int kind = kY411; kind <= kRGB24; ++kind) {
    EXPECT_TRUE(MapperMatches(KindSubtype(kind), MEDIASUBTYPE_RGB24, MERIT_DO_NOT_USE))
        << KindName(kind);
    // The merit argument is an inclusive minimum: a filter registered at 0x200000 is found when
    // asking for 0x200000 but not for 0x200001.
    EXPECT_FALSE(MapperMatches(KindSubtype(kind), MEDIASUBTYPE_RGB24, MERIT_DO_NOT_USE + 1))
        << KindName(kind);
  }
  EXPECT_FALSE(MapperMatches(MEDIASUBTYPE_YUY2, MEDIASUBTYPE_RGB24, MERIT_DO_NOT_USE));
  EXPECT_FALSE(MapperMatches(KindSubtype(kY800), MEDIASUBTYPE_RGB32, MERIT_DO_NOT_USE));
  EXPECT_FALSE(MapperMatches(KindSubtype(kY800), KindSubtype(kY800), MERIT_DO_NOT_USE));

  ASSERT_EQ(0, Regsvr32(true));
  for (const auto& c : kClasses) {
    EXPECT_FALSE(ClassesKeyExists(L"CLSID\\" + Guid(*c.clsid))) << c.name;
  }
  // The category entry is stored apart from the class key, so its removal needs its own check.
  EXPECT_FALSE(ListedFilter(CLSID_YuvCodec).found);
  EXPECT_FALSE(MapperMatches(KindSubtype(kY800), MEDIASUBTYPE_RGB24, MERIT_DO_NOT_USE));
  ComPtr<IBaseFilter> gone;
  EXPECT_EQ(REGDB_E_CLASSNOTREG, CoCreateInstance(CLSID_YuvCodec, nullptr, CLSCTX_INPROC_SERVER,
                                                  IID_IBaseFilter, gone.PutVoid()));
  // Removing again finds nothing to remove, and says so without failing.
  EXPECT_EQ(0, Regsvr32(true));
}

using RegisterFn = HRESULT(WINAPI*)();

// The exports in their ordinal order, and the registration entry points called directly.
TEST(Registration, ExportsByOrdinalAndTheirResults) {
  HMODULE m = TarvikModule();
  ASSERT_NE(nullptr, m);
  const char* names[] = {"DllCanUnloadNow", "DllGetClassObject", "DllRegisterServer",
                         "DllUnregisterServer"};
  for (int ordinal = 1; ordinal <= 4; ++ordinal) {
    FARPROC byName = GetProcAddress(m, names[ordinal - 1]);
    ASSERT_NE(nullptr, byName) << names[ordinal - 1];
    // GetProcAddress takes a pointer value below 0x10000 as an ordinal. Ordinal 3, for example,
    // must give the same address as names[2], DllRegisterServer.
    EXPECT_EQ(byName, GetProcAddress(m, MAKEINTRESOURCEA(ordinal))) << names[ordinal - 1];
  }
  auto reg = reinterpret_cast<RegisterFn>(reinterpret_cast<void*>(GetProcAddress(m, names[2])));
  auto unreg = reinterpret_cast<RegisterFn>(reinterpret_cast<void*>(GetProcAddress(m, names[3])));
  ASSERT_EQ(S_OK, reg());
  ComPtr<IBaseFilter> f;
  ASSERT_EQ(S_OK, CoCreateInstance(CLSID_YuvCodec, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                                   f.PutVoid()));
  // Starts as GUID_NULL so that a GetClassID that succeeds without writing anything fails the
  // comparison.
  CLSID clsid = GUID_NULL;
  EXPECT_EQ(S_OK, f->GetClassID(&clsid));
  EXPECT_EQ(GuidString(CLSID_YuvCodec), GuidString(clsid));
  f.Reset();
  EXPECT_EQ(S_OK, unreg());
  EXPECT_FALSE(ListedFilter(CLSID_YuvCodec).found);
}

// ---- the version record ----

TEST(VersionRecord, FixedPart) {
  VersionRecord v;
  ASSERT_TRUE(v.Load(WindowsPath(TarvikPath())));
  UINT length = 0;
  auto* fixed = static_cast<const VS_FIXEDFILEINFO*>(v.Query(L"\\", &length));
  ASSERT_NE(fixed, nullptr);
  ASSERT_GE(length, sizeof(VS_FIXEDFILEINFO));
  EXPECT_EQ(fixed->dwSignature, 0xFEEF04BDu);
  EXPECT_EQ(fixed->dwFileVersionMS, 0x00010000u);  // 1.0
  EXPECT_EQ(fixed->dwFileVersionLS, 0x00030000u);  // .3.0
  // The high word is the major number and the low word the minor: 0x00020001 is 2.1, agreeing with
  // the ProductVersion string 2.1.0.0.
  EXPECT_EQ(fixed->dwProductVersionMS, 0x00020001u);
  EXPECT_EQ(fixed->dwProductVersionLS, 0x00000000u);
  EXPECT_EQ(fixed->dwFileFlagsMask, 0x3Fu);
  // The two flags are 0x02 and 0x08, both inside the 0x3F mask that says which flag bits are
  // valid.
  EXPECT_EQ(fixed->dwFileFlags, DWORD(VS_FF_PRERELEASE | VS_FF_PRIVATEBUILD));
  EXPECT_EQ(fixed->dwFileOS, DWORD(VOS__WINDOWS32));
  EXPECT_EQ(fixed->dwFileType, DWORD(VFT_DLL));
  EXPECT_EQ(fixed->dwFileDateMS, 0u);
  EXPECT_EQ(fixed->dwFileDateLS, 0u);

  auto* translation = static_cast<const WORD*>(v.Query(L"\\VarFileInfo\\Translation", &length));
  ASSERT_NE(translation, nullptr);
  // Four bytes are exactly one language and code page pair. Written together in hex, the two words
  // name the 040904E4 string block.
  ASSERT_EQ(length, 4u);
  EXPECT_EQ(translation[0], 0x0409);
  EXPECT_EQ(translation[1], 0x04E4);
}

TEST(VersionRecord, StringBlock) {
  VersionRecord v;
  ASSERT_TRUE(v.Load(WindowsPath(TarvikPath())));
  const struct {
    const wchar_t* key;
    const wchar_t* value;
  } rows[] = {
      {L"ActiveMovie", L"Filter dll"},
      {L"Comment", L"DirectShow Filter"},
      {L"Comments", L""},
      {L"FileDescription", L"Zelk Digital Camera YUV Codec"},
      {L"FileVersion", L"1, 0, 3, 0"},
      {L"InternalName", L"TARVIK.AX"},
      {L"LegalTrademarks", L""},
      {L"OLESelfRegister", L"AM20"},
      {L"OriginalFilename", L"TARVIK.AX"},
      {L"PrivateBuild", L""},
      {L"ProductName", L"Zelk Digital Camera Software"},
      {L"ProductVersion", L"2.1.0.0"},
      {L"SpecialBuild", L""},
      {L"CompanyName", L"Zelk"},
      {L"LegalCopyright", L"Copyright (C) Zelk"},
  };
  for (const auto& r : rows) {
    UINT length = 0;
    auto* text = static_cast<const wchar_t*>(
        v.Query(std::wstring(L"\\StringFileInfo\\040904E4\\") + r.key, &length));
    std::string key(r.key, r.key + wcslen(r.key));
    // A key with an empty expected value must still be present, since a missing one gives null
    // here.
    ASSERT_NE(text, nullptr) << key;
    EXPECT_EQ(std::wstring(text), r.value) << key;
  }
}

// The page's tab title in the string table, US English.
TEST(Resources, TitleString) {
  HMODULE module = TarvikModule();
  ASSERT_NE(module, nullptr);
  // Type 6 is RT_STRING. Strings are stored in blocks of 16 numbered from 1, so 65000 / 16 + 1 =
  // 4063 is the block, and the string is entry 8 within it.
  HRSRC block = FindResourceExW(module, MAKEINTRESOURCEW(6), MAKEINTRESOURCEW(65000 / 16 + 1),
                                MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US));
  EXPECT_NE(block, nullptr) << "no string block in language 0x0409";
  wchar_t text[128];
  // LoadStringW takes no language, so the block is looked up separately above. It returns the
  // length copied, and 0 means no string, in which case text must not be read.
  ASSERT_GT(LoadStringW(module, 65000, text, 128), 0);
  EXPECT_STREQ(text, L"Zelk Digital Camera YUV Codec");
}

}  // namespace
}  // namespace wt
