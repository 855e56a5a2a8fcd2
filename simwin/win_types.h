// Basic Windows types, handles and macros, with the widths of the real ones on
// 32-bit Windows (DWORD 32-bit unsigned, LONG 32-bit signed, WPARAM/LPARAM
// pointer-sized), so that product code behaves alike on both builds.
#pragma once

#include <cstddef>
#include <cstdint>

#define WINAPI
#define CALLBACK
#define APIENTRY

// An int, so any nonzero value means true: test it directly and do not compare it with TRUE.
typedef int BOOL;
typedef uint8_t BYTE;
typedef uint16_t WORD;
typedef uint32_t DWORD;
typedef int32_t LONG;
typedef uint32_t ULONG;
typedef int32_t INT;
typedef uint32_t UINT;
typedef int16_t SHORT;
typedef uint16_t USHORT;
typedef char CHAR;
typedef uintptr_t WPARAM;
typedef intptr_t LPARAM;
typedef intptr_t LRESULT;
typedef uintptr_t UINT_PTR;
typedef uintptr_t ULONG_PTR;
typedef uintptr_t DWORD_PTR;
typedef intptr_t INT_PTR;
typedef intptr_t LONG_PTR;
typedef size_t SIZE_T;
typedef char* LPSTR;
typedef const char* LPCSTR;
typedef void* LPVOID;
typedef const void* LPCVOID;
typedef DWORD* LPDWORD;
typedef LONG* PLONG;
typedef BOOL* LPBOOL;
typedef WORD ATOM;

#define TRUE 1
#define FALSE 0

typedef void* HANDLE;
typedef HANDLE HGLOBAL;
typedef HANDLE HLOCAL;

// Gives each handle a pointer type of its own, so passing an HDC where an HWND is expected does
// not compile. HGDIOBJ is a plain void pointer instead: it takes an HBITMAP or HBRUSH as is, but
// C++ needs a cast to go back.
#define SIMWIN_HANDLE(name)                                                                        \
    struct name##__ {                                                                              \
        int unused;                                                                                \
    };                                                                                             \
    typedef struct name##__* name

SIMWIN_HANDLE(HWND);
SIMWIN_HANDLE(HINSTANCE);
SIMWIN_HANDLE(HDC);
SIMWIN_HANDLE(HBITMAP);
SIMWIN_HANDLE(HICON);
SIMWIN_HANDLE(HBRUSH);
SIMWIN_HANDLE(HMENU);
typedef HINSTANCE HMODULE;
typedef HICON HCURSOR;
typedef HANDLE HGDIOBJ;

// All bits set, not null, so a null test does not catch it. The step through LONG_PTR widens -1 to
// the full pointer size.
#define INVALID_HANDLE_VALUE ((HANDLE)(LONG_PTR)-1)

#define LOWORD(l) ((WORD)(((DWORD_PTR)(l)) & 0xffff))
// 0x12345678 gives 0x1234 here and 0x5678 from LOWORD. Both results are unsigned, so a signed
// coordinate needs a cast to SHORT.
#define HIWORD(l) ((WORD)((((DWORD_PTR)(l)) >> 16) & 0xffff))
#define LOBYTE(w) ((BYTE)(((DWORD_PTR)(w)) & 0xff))
// The low half comes first: MAKELONG(0x5678, 0x1234) is 0x12345678. The masks keep a negative low
// half from spilling into the high one.
#define MAKELONG(a, b)                                                                             \
    ((LONG)(((WORD)(((DWORD_PTR)(a)) & 0xffff)) | ((DWORD)((WORD)(((DWORD_PTR)(b)) & 0xffff)))     \
                                                      << 16))
// Carries a 16-bit number in a string pointer; it points to no text and must not be dereferenced.
#define MAKEINTRESOURCEA(i) ((LPSTR)((ULONG_PTR)((WORD)(i))))
#define MAKEINTATOM(i) ((LPSTR)((ULONG_PTR)((WORD)(i))))

// The right and bottom edges lie outside the rectangle, so its width is right - left with no 1
// added.
typedef struct tagRECT {
    LONG left;
    LONG top;
    LONG right;
    LONG bottom;
} RECT, *LPRECT;

typedef struct tagPOINT {
    LONG x;
    LONG y;
} POINT, *LPPOINT;
