/* The exported functions of the chip reading library (libsorvane.so).
 *
 * Statuses: the KOVA_STATUS_ values below (KOVA_STATUS_OK on success). Three
 * functions answer a value instead: KOVA_DeviceCount (0 when not
 * initialised), KOVA_ConfigNamesCount (-1) and KOVA_GetDGsSupported (0).
 *
 * A boolean argument is true when it is not zero; booleans read back as -1
 * (true) and 0 (false). Texts are 8-bit, in and out with explicit lengths.
 *
 * Two-call out-texts (the versions, KOVA_DeviceName): with no buffer only the
 * full byte length is stored; with a buffer at most *length bytes are copied,
 * no zero is written, and *length becomes the number copied. Immediate-copy
 * out-texts (KOVA_GETConfigAsRawStringByName, KOVA_GetConfigNameByIDX,
 * KOVA_GetDGDesc) need a buffer and copy at most *length bytes; a *length of
 * 0 or less copies nothing and stays as it is. A missing length is
 * KOVA_STATUS_BAD_ARGUMENT.
 *
 * Callbacks get zero-terminated texts whose length excludes the zero; a text
 * is valid only during the call. Progress and read results come on the
 * library's read thread (KOVA_ParseMRZ's result on the caller's thread,
 * before it returns). After a callback is set to none, one call already
 * under way may still finish: free its user data only after KOVA_Done.
 * Each read KOVA_ReadNFC accepted (KOVA_STATUS_OK) gets exactly one result
 * callback, unless KOVA_Done comes before the read thread took it up. */
#ifndef BRELM_SORVANE_API_H
#define BRELM_SORVANE_API_H

#include <stdint.h>

#ifndef KOVA_CALL
#define KOVA_CALL /* the stdcall convention exists only on 32-bit Windows */
#endif

#ifdef __cplusplus
extern "C" {
#endif

#define SORVANE_API __attribute__((visibility("default")))

/* The library's file name; hosts load it from their own folder. */
#define SORVANE_FILE_NAME "libsorvane.so"

/* The statuses the exports answer. */
enum {
    KOVA_STATUS_OK = 0,
    KOVA_STATUS_NOT_INITIALISED = 1,
    KOVA_STATUS_ALREADY_INITIALISED = 2, /* KOVA_Init */
    KOVA_STATUS_UNKNOWN_READER = 4,
    KOVA_STATUS_UNKNOWN_SETTING = 5, /* an unknown setting number, or a setting of another type */
    KOVA_STATUS_UNKNOWN_FAMILY = 6,  /* an unknown data-group family */
    KOVA_STATUS_BAD_ARGUMENT = 7,
    /* A read is in progress; also KOVA_Done called on the read thread, from
     * inside a callback. */
    KOVA_STATUS_BUSY = 8
};

typedef void(KOVA_CALL* TCB_KOVA_Progress)(double overall, double step, const char* msg, int32_t msgLength,
                                           void* userData);
typedef void(KOVA_CALL* TCB_KOVA_NFCResults)(const char* scanJson, int32_t scanJsonLength, void* userData);

SORVANE_API int32_t KOVA_CALL KOVA_Init(const char* hostId, int32_t hostIdLength);
SORVANE_API int32_t KOVA_CALL KOVA_Done(void);
SORVANE_API int32_t KOVA_CALL KOVA_Version(char* buffer, int32_t* length);
SORVANE_API int32_t KOVA_CALL KOVA_VersionMRZ(char* buffer, int32_t* length);
SORVANE_API int32_t KOVA_CALL KOVA_VersionSSL(char* buffer, int32_t* length);
SORVANE_API int32_t KOVA_CALL KOVA_DeviceCount(void);
SORVANE_API int32_t KOVA_CALL KOVA_DeviceName(int32_t index, char* buffer, int32_t* length);
SORVANE_API int32_t KOVA_CALL KOVA_SetProgressCallBack(TCB_KOVA_Progress callback, void* userData);
SORVANE_API int32_t KOVA_CALL KOVA_SetNFCResultCallBack(TCB_KOVA_NFCResults callback, void* userData);
SORVANE_API int32_t KOVA_CALL KOVA_SETConfigBool(int32_t number, int32_t value);
SORVANE_API int32_t KOVA_CALL KOVA_GETConfigBool(int32_t number, int32_t* value);
SORVANE_API int32_t KOVA_CALL KOVA_SETConfigInt(int32_t number, int32_t value);
SORVANE_API int32_t KOVA_CALL KOVA_GETConfigInt(int32_t number, int32_t* value);
SORVANE_API int32_t KOVA_CALL KOVA_GETConfigAsRawStringByName(const char* name, int32_t nameLength,
                                                              char* buffer, int32_t* length);
SORVANE_API int32_t KOVA_CALL KOVA_ConfigNamesCount(void);
SORVANE_API int32_t KOVA_CALL KOVA_GetConfigNameByIDX(int32_t index, char* buffer, int32_t* length);
SORVANE_API int32_t KOVA_CALL KOVA_PrivacyAllowAll(void);
SORVANE_API int32_t KOVA_CALL KOVA_PrivacyAllowNone(void);
SORVANE_API int32_t KOVA_CALL KOVA_SetReadDG(int32_t dg, int32_t family, int32_t flag);
SORVANE_API int32_t KOVA_CALL KOVA_GetReadDG(int32_t dg, int32_t family, int32_t* value);
SORVANE_API int32_t KOVA_CALL KOVA_GetDGsSupported(int32_t family);
SORVANE_API int32_t KOVA_CALL KOVA_GetDGDesc(int32_t dg, int32_t family, char* buffer, int32_t* length);
SORVANE_API int32_t KOVA_CALL KOVA_ParseMRZ(const char* mrz, int32_t mrzLength, TCB_KOVA_NFCResults callback,
                                            void* userData);
SORVANE_API int32_t KOVA_CALL KOVA_ReadNFC(const char* mrz, int32_t mrzLength, const char* readerName,
                                           int32_t readerNameLength);
SORVANE_API int32_t KOVA_CALL KOVA_SetAgeSmartMode(int32_t flag);
SORVANE_API int32_t KOVA_CALL KOVA_GetAgeSmartMode(int32_t* value);
SORVANE_API int32_t KOVA_CALL KOVA_SetAccessMode(int32_t mode);
SORVANE_API int32_t KOVA_CALL KOVA_GetAccessMode(int32_t* value);

/* Function pointer types for hosts that bind the exports by name. */
typedef int32_t(KOVA_CALL* KOVA_Init_Fn)(const char* hostId, int32_t hostIdLength);
typedef int32_t(KOVA_CALL* KOVA_Done_Fn)(void);
typedef int32_t(KOVA_CALL* KOVA_Version_Fn)(char* buffer, int32_t* length);
typedef int32_t(KOVA_CALL* KOVA_VersionMRZ_Fn)(char* buffer, int32_t* length);
typedef int32_t(KOVA_CALL* KOVA_VersionSSL_Fn)(char* buffer, int32_t* length);
typedef int32_t(KOVA_CALL* KOVA_DeviceCount_Fn)(void);
typedef int32_t(KOVA_CALL* KOVA_DeviceName_Fn)(int32_t index, char* buffer, int32_t* length);
typedef int32_t(KOVA_CALL* KOVA_SetProgressCallBack_Fn)(TCB_KOVA_Progress callback, void* userData);
typedef int32_t(KOVA_CALL* KOVA_SetNFCResultCallBack_Fn)(TCB_KOVA_NFCResults callback, void* userData);
typedef int32_t(KOVA_CALL* KOVA_SETConfigBool_Fn)(int32_t number, int32_t value);
typedef int32_t(KOVA_CALL* KOVA_GETConfigBool_Fn)(int32_t number, int32_t* value);
typedef int32_t(KOVA_CALL* KOVA_SETConfigInt_Fn)(int32_t number, int32_t value);
typedef int32_t(KOVA_CALL* KOVA_GETConfigInt_Fn)(int32_t number, int32_t* value);
typedef int32_t(KOVA_CALL* KOVA_GETConfigAsRawStringByName_Fn)(const char* name, int32_t nameLength,
                                                               char* buffer, int32_t* length);
typedef int32_t(KOVA_CALL* KOVA_ConfigNamesCount_Fn)(void);
typedef int32_t(KOVA_CALL* KOVA_GetConfigNameByIDX_Fn)(int32_t index, char* buffer, int32_t* length);
typedef int32_t(KOVA_CALL* KOVA_PrivacyAllowAll_Fn)(void);
typedef int32_t(KOVA_CALL* KOVA_PrivacyAllowNone_Fn)(void);
typedef int32_t(KOVA_CALL* KOVA_SetReadDG_Fn)(int32_t dg, int32_t family, int32_t flag);
typedef int32_t(KOVA_CALL* KOVA_GetReadDG_Fn)(int32_t dg, int32_t family, int32_t* value);
typedef int32_t(KOVA_CALL* KOVA_GetDGsSupported_Fn)(int32_t family);
typedef int32_t(KOVA_CALL* KOVA_GetDGDesc_Fn)(int32_t dg, int32_t family, char* buffer, int32_t* length);
typedef int32_t(KOVA_CALL* KOVA_ParseMRZ_Fn)(const char* mrz, int32_t mrzLength, TCB_KOVA_NFCResults callback,
                                             void* userData);
typedef int32_t(KOVA_CALL* KOVA_ReadNFC_Fn)(const char* mrz, int32_t mrzLength, const char* readerName,
                                            int32_t readerNameLength);
typedef int32_t(KOVA_CALL* KOVA_SetAgeSmartMode_Fn)(int32_t flag);
typedef int32_t(KOVA_CALL* KOVA_GetAgeSmartMode_Fn)(int32_t* value);
typedef int32_t(KOVA_CALL* KOVA_SetAccessMode_Fn)(int32_t mode);
typedef int32_t(KOVA_CALL* KOVA_GetAccessMode_Fn)(int32_t* value);

#ifdef __cplusplus
}
#endif

#endif
