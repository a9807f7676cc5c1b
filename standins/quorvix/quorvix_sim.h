/* Control exports of the Quorvix stand-in, for tests and tools (a host
 * program never binds these). Statuses as in quorvix_api.h. */
#pragma once

#include "standins/quorvix/quorvix_api.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Back to the state just after loading: QV_Done if needed (within the stop
 * bound), no units, no callbacks, no injected failures, empty call log,
 * default version texts, the command file read from its start again. */
int32_t QVSIM_Reset(void);
/* 1 between a successful QV_Init and the start of QV_Done, else 0. */
int32_t QVSIM_IsInitialised(void);

/* Adds a unit; the record is copied as it is (texts need no terminator),
 * except `idx`, which becomes the unit's position. Answers that index, or
 * -1 for a null record. */
int32_t QVSIM_AddUnit(const TScannerDeviceInfo* info);
/* Unplugs unit `unitIndex` (-1: every unit); later units move down one
 * place. Unplugging the connected unit ends the connection. */
int32_t QVSIM_RemoveUnit(int32_t unitIndex);
/* Appends an NFC reader name to the unit's preferred list; `answer` is what
 * QV_GetPrefferedNFCDeviceInfo answers for it (0: the record is filled). A
 * name of 256 bytes or more fills the field without a terminator. */
int32_t QVSIM_AddPreferredNFC(int32_t unitIndex, const char* name, int32_t answer);
int32_t QVSIM_SetSerial(int32_t unitIndex, const char* serial);
/* Either text may be null to keep it. */
int32_t QVSIM_SetVersion(const char* version, const char* extras);

/* Deliveries through the registered callbacks, on the library's thread, in
 * the order asked. QV_E_NOT_INITIALISED outside QV_Init..QV_Done. The bytes
 * are copied; the callback gets a buffer of exactly `length` bytes. */
int32_t QVSIM_LayDocument(int32_t dataType, const uint8_t* mrz, int32_t length); /* event 3, then the data */
int32_t QVSIM_FireEvent(int32_t code);
int32_t QVSIM_FireData(int32_t dataType, const uint8_t* data, int32_t length, int32_t p1, int32_t p2,
                       int32_t p3, uintptr_t p4);
int32_t QVSIM_FireError(int32_t code);
/* 0 once everything queued has been delivered, 1 when `milliseconds` ran out. */
int32_t QVSIM_WaitIdle(int32_t milliseconds);

/* From now on the named QV_ function answers `code` and does nothing else
 * (QV_E_BAD_ARGUMENT for an unknown name). */
int32_t QVSIM_FailFunction(const char* name, int32_t code);
int32_t QVSIM_ClearFailures(void);

/* The QV_ calls made since load or reset, one line each ("QV_Connect(1)=0"),
 * every line ended by LF; two-call protocol. */
int32_t QVSIM_CallLog(char* buffer, int32_t* length);
int32_t QVSIM_ClearCallLog(void);

/* How long QV_Done (and unregistering a callback) waits for a callback that
 * is running before it returns anyway; default 5000 ms. */
int32_t QVSIM_SetStopTimeout(int32_t milliseconds);

/* Runs one line of the command language (see standins/README.md) on the
 * caller's thread; QV_E_BAD_ARGUMENT when the line is not a valid command. */
int32_t QVSIM_RunCommand(const char* line);

#ifdef __cplusplus
}
#endif
