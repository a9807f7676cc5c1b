/* The interface of Quorvix, the scanner driver library: the records, the
 * callbacks and the 21 QV_ functions a host binds by name. Texts are 8-bit
 * (UTF-8) and, in records, zero-terminated within their field (a field may
 * also be full without a terminator). Statuses are 0 for success. */
#pragma once

#include <stddef.h>
#include <stdint.h>

#ifndef QV_STDCALL
#if defined(_WIN32) && !defined(_WIN64)
#define QV_STDCALL __stdcall
#else
#define QV_STDCALL
#endif
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* What a unit can do (8 bytes). Booleans are bytes, 0 = false. */
typedef struct TScannerDeviceProperties {
    uint8_t CanDoImages;
    uint8_t CanDoRFID;
    uint8_t CanDoDoubleSided;
    uint8_t CanDoBarcodes;
    int32_t ImageDPI;
} TScannerDeviceProperties;

/* One scanner unit as enumerated (404 bytes, little-endian). */
typedef struct TScannerDeviceInfo {
    int32_t idx;    /* the unit's index in the enumeration */
    char Name[128]; /* unit name */
    char Desc[128]; /* description */
    char Info[128]; /* further information */
    uint8_t inUse;  /* the unit is in use elsewhere */
    uint8_t reserved[3];
    int32_t subtype; /* kind of unit; 0 = document scanner */
    TScannerDeviceProperties properties;
} TScannerDeviceInfo;

/* One NFC reader name preferred for the connected unit (260 bytes). */
typedef struct TQvNFCDeviceInfo {
    int32_t reserved;
    char name[256];
} TQvNFCDeviceInfo;

/* The drawing target of QV_DrawScannerIcon (the "device context"): 32-bit
 * pixels 0xAARRGGBB, `stride` bytes from one row to the next. */
typedef struct TQvCanvas {
    uint32_t* pixels;
    int32_t width;
    int32_t height;
    int32_t stride;
} TQvCanvas;

#ifdef __cplusplus
static_assert(sizeof(TScannerDeviceProperties) == 8, "record layout");
static_assert(sizeof(TScannerDeviceInfo) == 404, "record layout");
static_assert(offsetof(TScannerDeviceInfo, Name) == 4, "record layout");
static_assert(offsetof(TScannerDeviceInfo, Desc) == 132, "record layout");
static_assert(offsetof(TScannerDeviceInfo, Info) == 260, "record layout");
static_assert(offsetof(TScannerDeviceInfo, inUse) == 388, "record layout");
static_assert(offsetof(TScannerDeviceInfo, subtype) == 392, "record layout");
static_assert(offsetof(TScannerDeviceInfo, properties) == 396, "record layout");
static_assert(sizeof(TQvNFCDeviceInfo) == 260, "record layout");
static_assert(offsetof(TQvNFCDeviceInfo, name) == 4, "record layout");
#endif

/* Event codes and data types the host acts on; others are passed through. */
enum {
    QV_EVENT_DOCUMENT_SCANNING = 3, /* a document is being scanned */
    QV_EVENT_ICON_CHANGED = 10,     /* the unit's icon should be drawn again */
    QV_DATA_MRZ = 1,                /* the MRZ text as 8-bit bytes */
    QV_DATA_MRZ_ALT = 18            /* the MRZ text as well, treated alike */
};

/* Statuses of this library (any non-zero answer is a failure). */
enum {
    QV_OK = 0,
    QV_E_NOT_INITIALISED = 1,
    QV_E_BAD_ARGUMENT = 2,
    QV_E_NOT_CONNECTED = 3,
    QV_E_NO_SUCH_UNIT = 4,
    QV_E_UNIT_IN_USE = 5,
    QV_E_ALREADY_CONNECTED = 6,
    QV_E_INTERNAL = 99
};

/* Callbacks. `data` and `info` are valid only during the call. Data, event
 * and error callbacks run on a thread of the library; the enumeration
 * callback runs inside QV_EnumScanners on the caller's thread. */
typedef void(QV_STDCALL* TQvDataCallBack)(int32_t unit, int32_t dataType, const uint8_t* data,
                                          int32_t dataLen, int32_t p1, int32_t p2, int32_t p3, uintptr_t p4,
                                          void* userData);
typedef void(QV_STDCALL* TQvEventCallBack)(int32_t unit, int32_t eventCode, void* userData);
typedef void(QV_STDCALL* TQvErrorCallBack)(int32_t unit, int32_t errorCode, void* userData);
typedef void(QV_STDCALL* TQvEnumCallBack)(int32_t idx, int32_t count, const TScannerDeviceInfo* info,
                                          void* userData);

/* Texts use the two-call protocol: with no buffer only the needed length is
 * stored in *length; otherwise at most *length bytes are copied, without a
 * terminating zero, and *length becomes the number copied. */
int32_t QV_STDCALL QV_Init(void);
int32_t QV_STDCALL QV_Done(void);
int32_t QV_STDCALL QV_Version(char* buffer, int32_t* length);
int32_t QV_STDCALL QV_VersionExtras(char* buffer, int32_t* length); /* lines separated by CR LF */
int32_t QV_STDCALL QV_ScanForScannerDevices(int32_t* count);
int32_t QV_STDCALL QV_EnumScanners(TQvEnumCallBack callBack, void* userData);
int32_t QV_STDCALL QV_DrawScannerIcon(int32_t unitIndex, TQvCanvas* canvas, int32_t left, int32_t top,
                                      int32_t right, int32_t bottom);
int32_t QV_STDCALL QV_SetErrorCallBack(TQvErrorCallBack callBack, void* userData);
int32_t QV_STDCALL QV_SetDataCallBack(TQvDataCallBack callBack, void* userData);
int32_t QV_STDCALL QV_SetEventCallBack(TQvEventCallBack callBack, void* userData);
int32_t QV_STDCALL QV_Connect(int32_t unitIndex);
int32_t QV_STDCALL QV_Disconnect(void);
int32_t QV_STDCALL QV_IsConnected(void);        /* 1 = a unit is connected */
int32_t QV_STDCALL QV_GetBarcodesEnabled(void); /* 1 = on */
int32_t QV_STDCALL QV_GetImagesEnabled(void);   /* 1 = on */
int32_t QV_STDCALL QV_SetBarcodesEnabled(int32_t enabled);
int32_t QV_STDCALL QV_SetImagesEnabled(int32_t enabled);
int32_t QV_STDCALL QV_GetPrefferedNFCDevicesCount(int32_t* count);
int32_t QV_STDCALL QV_GetPrefferedNFCDeviceInfo(int32_t index, TQvNFCDeviceInfo* info);
int32_t QV_STDCALL QV_ConnectedSerial(char* buffer, int32_t* length);
int32_t QV_STDCALL QV_GetConnectedDeviceInfo(TScannerDeviceInfo* info);

/* The function types, for hosts that bind the library by name. */
typedef int32_t(QV_STDCALL* TQV_Init)(void);
typedef int32_t(QV_STDCALL* TQV_Done)(void);
typedef int32_t(QV_STDCALL* TQV_Version)(char*, int32_t*);
typedef int32_t(QV_STDCALL* TQV_VersionExtras)(char*, int32_t*);
typedef int32_t(QV_STDCALL* TQV_ScanForScannerDevices)(int32_t*);
typedef int32_t(QV_STDCALL* TQV_EnumScanners)(TQvEnumCallBack, void*);
typedef int32_t(QV_STDCALL* TQV_DrawScannerIcon)(int32_t, TQvCanvas*, int32_t, int32_t, int32_t, int32_t);
typedef int32_t(QV_STDCALL* TQV_SetErrorCallBack)(TQvErrorCallBack, void*);
typedef int32_t(QV_STDCALL* TQV_SetDataCallBack)(TQvDataCallBack, void*);
typedef int32_t(QV_STDCALL* TQV_SetEventCallBack)(TQvEventCallBack, void*);
typedef int32_t(QV_STDCALL* TQV_Connect)(int32_t);
typedef int32_t(QV_STDCALL* TQV_Disconnect)(void);
typedef int32_t(QV_STDCALL* TQV_IsConnected)(void);
typedef int32_t(QV_STDCALL* TQV_GetBarcodesEnabled)(void);
typedef int32_t(QV_STDCALL* TQV_GetImagesEnabled)(void);
typedef int32_t(QV_STDCALL* TQV_SetBarcodesEnabled)(int32_t);
typedef int32_t(QV_STDCALL* TQV_SetImagesEnabled)(int32_t);
typedef int32_t(QV_STDCALL* TQV_GetPrefferedNFCDevicesCount)(int32_t*);
typedef int32_t(QV_STDCALL* TQV_GetPrefferedNFCDeviceInfo)(int32_t, TQvNFCDeviceInfo*);
typedef int32_t(QV_STDCALL* TQV_ConnectedSerial)(char*, int32_t*);
typedef int32_t(QV_STDCALL* TQV_GetConnectedDeviceInfo)(TScannerDeviceInfo*);

#ifdef __cplusplus
}
#endif
