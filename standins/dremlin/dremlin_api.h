/* The interface of Dremlin, the eID reader library: the event callback and
 * the eight ZEPH_ functions a host binds by name. Statuses are 0 for
 * success. With event 5 the library hands over the card's data as a JSON
 * text (the eID card data document), UTF-8, not zero-terminated. */
#pragma once

#include <stdint.h>

#ifndef ZEPH_STDCALL
#if defined(_WIN32) && !defined(_WIN64)
#define ZEPH_STDCALL __stdcall
#else
#define ZEPH_STDCALL
#endif
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* A hardware or firmware version (2 bytes). */
typedef struct TBrelmEIDVersion {
    uint8_t major;
    uint8_t minor;
} TBrelmEIDVersion;

/* Events. */
enum {
    ZEPH_EVENT_CARD_INSERTED = 1,
    ZEPH_EVENT_CARD_REMOVED = 2,
    ZEPH_EVENT_READING_STARTED = 3,
    ZEPH_EVENT_READING_DONE = 4,
    ZEPH_EVENT_DATA_READ = 5, /* data: the eID card data document */
    ZEPH_EVENT_READ_PROGRESS = 20,
    ZEPH_EVENT_WATCHER_CONNECTED = 100,
    ZEPH_EVENT_WATCHER_CONNECTION_FAILED = 101,
    ZEPH_EVENT_WATCHER_DISCONNECTED = 102
};

/* Statuses of this library (any non-zero answer is a failure). */
enum {
    ZEPH_OK = 0,
    ZEPH_E_NOT_INITIALISED = 1,
    ZEPH_E_BAD_ARGUMENT = 2,
    ZEPH_E_NO_CARD = 3,
    ZEPH_E_NO_SUCH_READER = 4,
    ZEPH_E_INTERNAL = 99
};

/* The event callback, run on a thread of the library. `data` (`dataLen`
 * bytes, may be null) is valid only during the call. */
typedef int32_t(ZEPH_STDCALL* TZEPH_EventCallBack)(void* userData, uint32_t eventID, uint32_t readerID,
                                                   const char* data, uint32_t dataLen);

/* Starts watching the readers; the callback gets every event until ZEPH_Done. */
int32_t ZEPH_STDCALL ZEPH_Init(TZEPH_EventCallBack callBack, void* userData);
/* Stops watching; no callback starts after it returns. Not to be called
 * from inside the callback's own wait for the caller. */
int32_t ZEPH_STDCALL ZEPH_Done(void);
/* Non-zero while the library is usable. */
int32_t ZEPH_STDCALL ZEPH_ISLoaded(void);
/* Replaces the event callback (and its user data) without starting anything. */
int32_t ZEPH_STDCALL ZEPH_RegisterEventCallBack(TZEPH_EventCallBack callBack, void* userData);
/* The number of card readers. */
int32_t ZEPH_STDCALL ZEPH_NumReadersAvail(void);
/* Texts are zero-terminated within the given sizes (65 and 32 as a host
 * passes them). Null out-pointers are skipped. */
int32_t ZEPH_STDCALL ZEPH_GetReaderInfo(int32_t readerIndex, uint32_t* flags, char* description,
                                        int32_t descriptionSize, char* manufacturer, int32_t manufacturerSize,
                                        TBrelmEIDVersion* hardwareVersion, TBrelmEIDVersion* firmwareVersion);
/* Which parts of the card the next reads deliver, each 0 or 1. */
int32_t ZEPH_STDCALL ZEPH_SetReadOptions(int32_t readID, int32_t readAddress, int32_t readPhoto,
                                         int32_t readCardData, int32_t readMCert, int32_t readSignData,
                                         int32_t readSignAddress, int32_t readCertificates);
/* Copies at most *length bytes of the version text (zero-terminated when
 * there is room) and sets *length to the number of text bytes copied. */
int32_t ZEPH_STDCALL ZEPH_GetVersion(char* buffer, int32_t* length);

/* The function types, for hosts that bind the library by name. */
typedef int32_t(ZEPH_STDCALL* TZEPH_Init)(TZEPH_EventCallBack, void*);
typedef int32_t(ZEPH_STDCALL* TZEPH_Done)(void);
typedef int32_t(ZEPH_STDCALL* TZEPH_ISLoaded)(void);
typedef int32_t(ZEPH_STDCALL* TZEPH_RegisterEventCallBack)(TZEPH_EventCallBack, void*);
typedef int32_t(ZEPH_STDCALL* TZEPH_NumReadersAvail)(void);
typedef int32_t(ZEPH_STDCALL* TZEPH_GetReaderInfo)(int32_t, uint32_t*, char*, int32_t, char*, int32_t,
                                                   TBrelmEIDVersion*, TBrelmEIDVersion*);
typedef int32_t(ZEPH_STDCALL* TZEPH_SetReadOptions)(int32_t, int32_t, int32_t, int32_t, int32_t, int32_t,
                                                    int32_t, int32_t);
typedef int32_t(ZEPH_STDCALL* TZEPH_GetVersion)(char*, int32_t*);

#ifdef __cplusplus
}
#endif
