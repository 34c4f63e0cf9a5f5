// The trace names of the server message codes.
#include "server/protocol.h"

// One name per svc_ code, in code order from svc_bad (0) to svc_cutscene (34), so svc_names[code]
// is that code's name. The SVC_COUNT bound makes the compiler reject a 36th entry, but a missing
// one would leave a null pointer at the end.
const char* const svc_names[SVC_COUNT] = {
    "svc_bad",           "svc_nop",
    "svc_disconnect",    "svc_updatestat",
    "svc_version",       "svc_setview",
    "svc_sound",         "svc_time",
    "svc_print",         "svc_stufftext",
    "svc_setangle",      "svc_serverinfo",
    "svc_lightstyle",    "svc_updatename",
    "svc_updatefrags",   "svc_clientdata",
    "svc_stopsound",     "svc_updatecolors",
    "svc_particle",      "svc_damage",
    "svc_spawnstatic",   "OBSOLETE svc_spawnbinary",
    "svc_spawnbaseline", "svc_temp_entity",
    "svc_setpause",      "svc_signonnum",
    "svc_centerprint",   "svc_killedmonster",
    "svc_foundsecret",   "svc_spawnstaticsound",
    "svc_intermission",  "svc_finale",
    "svc_cdtrack",       "svc_sellscreen",
    "svc_cutscene",
};
