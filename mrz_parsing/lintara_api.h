/* The exported functions of the MRZ parsing library (liblintara.so).
 *
 * Every function returns a 32-bit status, one of the MRZ_STATUS_ values
 * below (MRZ_STATUS_OK on success).
 *
 * Out-texts follow the two-call protocol: with no buffer only the full byte
 * length is stored; with a buffer at most *length bytes are copied, no zero
 * is written, and *length becomes the number of bytes copied (0 for a
 * negative *length). Booleans read back as -1 (true) and 0 (false).
 *
 * The state is one per process and safe to call from several threads; each
 * thread reads back the result of its own last MRZ_Parse. Hosts bind these
 * functions by name from the library's absolute path. */
#ifndef BRELM_LINTARA_API_H
#define BRELM_LINTARA_API_H

#include <stdint.h>

#ifndef BRELM_STDCALL
#define BRELM_STDCALL /* the stdcall convention exists only on 32-bit Windows */
#endif

#ifdef __cplusplus
extern "C" {
#endif

#define LINTARA_API __attribute__((visibility("default")))

/* The library's file name; hosts load it from their own folder. */
#define LINTARA_FILE_NAME "liblintara.so"

/* The statuses the exports answer. */
enum {
    MRZ_STATUS_OK = 0,
    MRZ_STATUS_NOT_INITIALISED = 1,
    MRZ_STATUS_ALREADY_INITIALISED = 2, /* MRZ_Init */
    MRZ_STATUS_BAD_ARGUMENT = 4,
    MRZ_STATUS_INVALID_CHARS = 5, /* MRZ_Parse: a character outside the MRZ alphabet */
    MRZ_STATUS_EMPTY = 6,         /* MRZ_Parse: no text */
    MRZ_STATUS_LINE_LENGTHS = 7,  /* MRZ_Parse: lines of different lengths */
    MRZ_STATUS_NO_PARSER = 8,     /* MRZ_Parse: no document parser accepts the text */
    MRZ_STATUS_NOT_IMPLEMENTED = 999
};

LINTARA_API int32_t BRELM_STDCALL MRZ_Init(void);
LINTARA_API int32_t BRELM_STDCALL MRZ_Done(void);
LINTARA_API int32_t BRELM_STDCALL MRZ_Version(char* buffer, int32_t* length);
LINTARA_API int32_t BRELM_STDCALL MRZ_Parse(const char* data, int32_t length);
LINTARA_API int32_t BRELM_STDCALL MRZ_GetResult(char* buffer, int32_t* length);
LINTARA_API int32_t BRELM_STDCALL MRZ_SetParam(int32_t id, int32_t value);
LINTARA_API int32_t BRELM_STDCALL MRZ_GetParam(int32_t id, int32_t* value);
LINTARA_API int32_t BRELM_STDCALL MRZ_SetParamValue(int32_t id, int32_t value);
LINTARA_API int32_t BRELM_STDCALL MRZ_GetParamValue(int32_t id, int32_t* value);
LINTARA_API int32_t BRELM_STDCALL MRZ_GETConfigAsRawStringByName(const char* name, int32_t nameLength,
                                                                 char* buffer, int32_t* length);
LINTARA_API int32_t BRELM_STDCALL MRZ_ConfigNamesCount(void);
LINTARA_API int32_t BRELM_STDCALL MRZ_GetConfigNameByIDX(int32_t index, char* buffer, int32_t* length);

/* Function pointer types for hosts that bind the exports by name. */
typedef int32_t(BRELM_STDCALL* MRZ_Init_Fn)(void);
typedef int32_t(BRELM_STDCALL* MRZ_Done_Fn)(void);
typedef int32_t(BRELM_STDCALL* MRZ_Version_Fn)(char* buffer, int32_t* length);
typedef int32_t(BRELM_STDCALL* MRZ_Parse_Fn)(const char* data, int32_t length);
typedef int32_t(BRELM_STDCALL* MRZ_GetResult_Fn)(char* buffer, int32_t* length);
typedef int32_t(BRELM_STDCALL* MRZ_SetParam_Fn)(int32_t id, int32_t value);
typedef int32_t(BRELM_STDCALL* MRZ_GetParam_Fn)(int32_t id, int32_t* value);
typedef int32_t(BRELM_STDCALL* MRZ_SetParamValue_Fn)(int32_t id, int32_t value);
typedef int32_t(BRELM_STDCALL* MRZ_GetParamValue_Fn)(int32_t id, int32_t* value);
typedef int32_t(BRELM_STDCALL* MRZ_GETConfigAsRawStringByName_Fn)(const char* name, int32_t nameLength,
                                                                  char* buffer, int32_t* length);
typedef int32_t(BRELM_STDCALL* MRZ_ConfigNamesCount_Fn)(void);
typedef int32_t(BRELM_STDCALL* MRZ_GetConfigNameByIDX_Fn)(int32_t index, char* buffer, int32_t* length);

#ifdef __cplusplus
}
#endif

#endif
