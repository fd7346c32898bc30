#pragma once
// SPDX-License-Identifier: MIT
// Stand-in for the Windows platform in the host build: the types, constants and operations that the
// module uses, declared as the module expects them to behave. Written from the documented contract
// of each operation; the scriptable implementation lives in StandInPlatform.
#include <cstddef>
#include <cstdint>

#define WINAPI

using BOOL = int;
using INT = int;
using UINT = unsigned int;
using DWORD = std::uint32_t;
using SIZE_T = std::size_t;
using WORD = std::uint16_t;
using BYTE = std::uint8_t;
using WCHAR = char16_t;  // UTF-16, as on Windows, so that the module's texts pass unchanged
using LPWSTR = WCHAR*;
using LPCWSTR = const WCHAR*;
using LPVOID = void*;
using HANDLE = void*;
using PHANDLE = HANDLE*;
using LPDWORD = DWORD*;
using LPCCH = const char*;
using HINSTANCE = struct StandInInstance*;
using HWND = struct StandInWindow*;
using WPARAM = std::uintptr_t;
using LPARAM = std::intptr_t;
using LRESULT = std::intptr_t;
using DWORD_PTR = std::uintptr_t;
using PDWORD_PTR = DWORD_PTR*;
using PSIZE_T = SIZE_T*;
using PVOID = void*;
using MSIHANDLE = std::uint32_t;

constexpr BOOL TRUE = 1;
constexpr BOOL FALSE = 0;
constexpr UINT ERROR_SUCCESS = 0;
constexpr UINT ERROR_FILE_NOT_FOUND = 2;
constexpr UINT ERROR_ACCESS_DENIED = 5;
constexpr UINT ERROR_INVALID_HANDLE = 6;
constexpr UINT ERROR_NOT_ENOUGH_MEMORY = 8;
constexpr UINT ERROR_INVALID_PARAMETER = 87;
constexpr UINT ERROR_BROKEN_PIPE = 109;
constexpr UINT ERROR_INSUFFICIENT_BUFFER = 122;
constexpr UINT ERROR_MORE_DATA = 234;
constexpr UINT ERROR_NO_UNICODE_TRANSLATION = 1113;
constexpr UINT ERROR_TIMEOUT = 1460;
constexpr UINT ERROR_INSTALL_USEREXIT = 1602;
constexpr UINT ERROR_INSTALL_FAILURE = 1603;
constexpr INT IDOK = 1;
constexpr INT IDCANCEL = 2;
constexpr DWORD MAXDWORD = 0xFFFFFFFFu;
constexpr DWORD INFINITE = 0xFFFFFFFFu;
constexpr DWORD WAIT_OBJECT_0 = 0;
constexpr DWORD WAIT_TIMEOUT = 258;
constexpr DWORD WAIT_FAILED = 0xFFFFFFFFu;
constexpr UINT CP_ACP = 0;
constexpr UINT CP_OEMCP = 1;
constexpr UINT CP_UTF8 = 65001;
constexpr DWORD MB_ERR_INVALID_CHARS = 0x00000008u;
constexpr DWORD CREATE_SUSPENDED = 0x00000004u;
constexpr DWORD EXTENDED_STARTUPINFO_PRESENT = 0x00080000u;
constexpr DWORD CREATE_NO_WINDOW = 0x08000000u;
constexpr DWORD_PTR PROC_THREAD_ATTRIBUTE_HANDLE_LIST = 0x00020002u;
constexpr DWORD STARTF_USESTDHANDLES = 0x00000100u;
constexpr DWORD HANDLE_FLAG_INHERIT = 0x00000001u;
constexpr UINT WM_SETTINGCHANGE = 0x001A;
constexpr UINT SMTO_NORMAL = 0x0000;
constexpr UINT SMTO_BLOCK = 0x0001;
constexpr UINT SMTO_ABORTIFHUNG = 0x0002;
constexpr DWORD DLL_PROCESS_DETACH = 0;
constexpr DWORD DLL_PROCESS_ATTACH = 1;
constexpr DWORD DLL_THREAD_ATTACH = 2;
constexpr DWORD DLL_THREAD_DETACH = 3;
inline const HWND HWND_BROADCAST = reinterpret_cast<HWND>(std::uintptr_t{0xFFFF});

enum INSTALLMESSAGE : std::uint32_t {
  INSTALLMESSAGE_ERROR = 0x03000000,
  INSTALLMESSAGE_INFO = 0x04000000,
  INSTALLMESSAGE_PROGRESS = 0x0A000000,
};

// The modes that an action in the installation script may ask about (other modes answer FALSE
// there), and the one that asks for a restart at the end, which only an immediate action may set.
enum MSIRUNMODE {
  MSIRUNMODE_REBOOTATEND = 6,
  MSIRUNMODE_SCHEDULED = 16,
  MSIRUNMODE_ROLLBACK = 17,
  MSIRUNMODE_COMMIT = 18,
};

struct SECURITY_ATTRIBUTES {
  DWORD nLength;
  LPVOID lpSecurityDescriptor;
  BOOL bInheritHandle;
};
using LPSECURITY_ATTRIBUTES = SECURITY_ATTRIBUTES*;
struct OVERLAPPED;
using LPOVERLAPPED = OVERLAPPED*;

// Same fields in the same order as the platform's record.
struct STARTUPINFOW {
  DWORD cb;
  LPWSTR lpReserved;
  LPWSTR lpDesktop;
  LPWSTR lpTitle;
  DWORD dwX;
  DWORD dwY;
  DWORD dwXSize;
  DWORD dwYSize;
  DWORD dwXCountChars;
  DWORD dwYCountChars;
  DWORD dwFillAttribute;
  DWORD dwFlags;
  WORD wShowWindow;
  WORD cbReserved2;
  BYTE* lpReserved2;
  HANDLE hStdInput;
  HANDLE hStdOutput;
  HANDLE hStdError;
};
using LPSTARTUPINFOW = STARTUPINFOW*;

// Opaque, as on Windows: the caller allocates the size that InitializeProcThreadAttributeList asks for.
struct PROC_THREAD_ATTRIBUTE_LIST;
using LPPROC_THREAD_ATTRIBUTE_LIST = PROC_THREAD_ATTRIBUTE_LIST*;

struct STARTUPINFOEXW {
  STARTUPINFOW StartupInfo;
  LPPROC_THREAD_ATTRIBUTE_LIST lpAttributeList;
};

struct PROCESS_INFORMATION {
  HANDLE hProcess;
  HANDLE hThread;
  DWORD dwProcessId;
  DWORD dwThreadId;
};
using LPPROCESS_INFORMATION = PROCESS_INFORMATION*;

// Windows Installer engine.
UINT MsiGetPropertyW(MSIHANDLE install, LPCWSTR name, LPWSTR buffer, DWORD* count);
UINT MsiSetPropertyW(MSIHANDLE install, LPCWSTR name, LPCWSTR value);
MSIHANDLE MsiCreateRecord(UINT fields);
UINT MsiRecordSetStringW(MSIHANDLE record, UINT field, LPCWSTR value);
UINT MsiRecordSetInteger(MSIHANDLE record, UINT field, int value);
INT MsiProcessMessage(MSIHANDLE install, INSTALLMESSAGE kind, MSIHANDLE record);
UINT MsiCloseHandle(MSIHANDLE handle);
BOOL MsiGetMode(MSIHANDLE install, MSIRUNMODE mode);
UINT MsiSetMode(MSIHANDLE install, MSIRUNMODE mode, BOOL state);

// Process services and the process heap.
BOOL CreateProcessW(LPCWSTR applicationName, LPWSTR commandLine,
                    LPSECURITY_ATTRIBUTES processAttributes, LPSECURITY_ATTRIBUTES threadAttributes,
                    BOOL inheritHandles, DWORD creationFlags, LPVOID environment,
                    LPCWSTR currentDirectory, LPSTARTUPINFOW startupInfo,
                    LPPROCESS_INFORMATION processInformation);
DWORD WaitForSingleObject(HANDLE handle, DWORD milliseconds);
BOOL GetExitCodeProcess(HANDLE process, DWORD* exitCode);
BOOL CloseHandle(HANDLE handle);
DWORD GetLastError();
DWORD ResumeThread(HANDLE thread);
BOOL TerminateProcess(HANDLE process, UINT exitCode);
// Milliseconds since the system started, wrapping after 49.7 days.
DWORD GetTickCount();
// A job holds the processes assigned to it and every process they start.
HANDLE CreateJobObjectW(LPSECURITY_ATTRIBUTES attributes, LPCWSTR name);
BOOL AssignProcessToJobObject(HANDLE job, HANDLE process);
BOOL TerminateJobObject(HANDLE job, UINT exitCode);
// A handle list, given to CreateProcessW in STARTUPINFOEXW, limits what the program inherits to the
// handles listed; the list must stay valid until the process is created.
BOOL InitializeProcThreadAttributeList(LPPROC_THREAD_ATTRIBUTE_LIST list, DWORD count, DWORD flags, PSIZE_T size);
BOOL UpdateProcThreadAttribute(LPPROC_THREAD_ATTRIBUTE_LIST list, DWORD flags, DWORD_PTR attribute, PVOID value,
                               SIZE_T size, PVOID previousValue, PSIZE_T returnSize);
void DeleteProcThreadAttributeList(LPPROC_THREAD_ATTRIBUTE_LIST list);
// Anonymous pipes: ReadFile waits while the pipe is empty and a write end is open anywhere;
// PeekNamedPipe never waits.
BOOL CreatePipe(PHANDLE readPipe, PHANDLE writePipe, LPSECURITY_ATTRIBUTES attributes, DWORD size);
BOOL SetHandleInformation(HANDLE object, DWORD mask, DWORD flags);
BOOL PeekNamedPipe(HANDLE pipe, LPVOID buffer, DWORD bufferSize, LPDWORD bytesRead, LPDWORD totalBytesAvailable,
                   LPDWORD bytesLeftThisMessage);
BOOL ReadFile(HANDLE file, LPVOID buffer, DWORD bytesToRead, LPDWORD bytesRead, LPOVERLAPPED overlapped);
int MultiByteToWideChar(UINT codePage, DWORD flags, LPCCH multiByte, int multiByteCount, LPWSTR wide,
                        int wideCount);
HANDLE GetProcessHeap();
LPVOID HeapAlloc(HANDLE heap, DWORD flags, SIZE_T bytes);
BOOL HeapFree(HANDLE heap, DWORD flags, LPVOID block);

// Window messaging.
LRESULT SendMessageTimeoutW(HWND window, UINT message, WPARAM wParam, LPARAM lParam, UINT flags,
                            UINT timeout, PDWORD_PTR result);
