/* Control exports of the Dremlin stand-in, for tests and tools (a host
 * program never binds these). Statuses as in dremlin_api.h. */
#pragma once

#include "standins/dremlin/dremlin_api.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Back to the state just after loading: ZEPH_Done if needed (within the stop
 * bound), one reader, no card, all read options on, no injected failures,
 * empty call log, the command file read from its start again. */
int32_t EIDSIM_Reset(void);
/* 1 between a successful ZEPH_Init and the start of ZEPH_Done, else 0. */
int32_t EIDSIM_IsInitialised(void);

/* Readers: EIDSIM_ClearReaders leaves none; EIDSIM_AddReader answers the
 * new reader's index. */
int32_t EIDSIM_ClearReaders(void);
int32_t EIDSIM_AddReader(const char* description, const char* manufacturer, uint32_t flags);
int32_t EIDSIM_SetVersion(const char* version);

/* A card is put into reader `readerIndex` and read: events 1 (inserted),
 * 3 (reading started), 20 (progress), 5 (data read, with the document as
 * given, filtered by the read options) and 4 (reading done). A card still
 * in that reader is removed first (event 2). */
int32_t EIDSIM_InsertCard(uint32_t readerIndex, const char* document, int32_t length);
/* Event 2; ZEPH_E_NO_CARD when the reader holds no card. */
int32_t EIDSIM_RemoveCard(uint32_t readerIndex);
/* Any event, with optional data (copied). */
int32_t EIDSIM_FireEvent(uint32_t eventID, uint32_t readerID, const char* data, int32_t length);
/* 0 once everything queued has been delivered, 1 when `milliseconds` ran out. */
int32_t EIDSIM_WaitIdle(int32_t milliseconds);

/* From now on the named ZEPH_ function answers `code` and does nothing else
 * (ZEPH_E_BAD_ARGUMENT for an unknown name). */
int32_t EIDSIM_FailFunction(const char* name, int32_t code);
int32_t EIDSIM_ClearFailures(void);

/* The ZEPH_ calls made since load or reset, one line each ("ZEPH_Init(cb,ptr)=0"),
 * every line ended by LF; two-call protocol. */
int32_t EIDSIM_CallLog(char* buffer, int32_t* length);
int32_t EIDSIM_ClearCallLog(void);

/* How long ZEPH_Done waits for a callback that is running before it
 * returns anyway; default 5000 ms. */
int32_t EIDSIM_SetStopTimeout(int32_t milliseconds);

/* Runs one line of the command language (see standins/README.md) on the
 * caller's thread; ZEPH_E_BAD_ARGUMENT when the line is not a valid command. */
int32_t EIDSIM_RunCommand(const char* line);

#ifdef __cplusplus
}
#endif
