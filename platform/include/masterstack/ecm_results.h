/* Result codes of the master stack. Every call answers 32 bits; any of the
 * top four bits set means failure. */
#ifndef MASTERSTACK_ECM_RESULTS_H
#define MASTERSTACK_ECM_RESULTS_H

#define ECM_S_OK 0x00EC0000u               /* plain success */
#define ECM_E_FAILED 0xF0ED0001u           /* the operation could not be carried out */
#define ECM_E_INVALID_PARAMETER 0xF0ED0002u
#define ECM_E_NULL_POINTER 0xF0ED0003u
#define ECM_E_INVALID_SIZE 0xF0ED0004u     /* a record size other than the one expected */
#define ECM_E_MASTER_EXISTS 0xF0ED0005u    /* create on a number in use */
#define ECM_E_NOT_CONFIGURED 0xF0ED0006u
#define ECM_E_TIMEOUT 0xF0ED0007u          /* a blocking call ran out of time */
#define ECM_E_PENDING 0xF0ED0008u          /* mailbox answer has not arrived yet */
#define ECM_E_NOT_SUPPORTED 0xF0ED0009u    /* this stand-in does not carry the service */
#define ECM_E_INVALID_CONFIG 0xF0ED000Au   /* network information file refused */
#define ECM_E_UNKNOWN_SLAVE 0xF0ED000Bu
#define ECM_E_MAILBOX 0xF0ED000Cu          /* no such mailbox protocol, malformed answer */
#define ECM_E_SDO_ABORT 0xF0ED000Du        /* abort code in the SDO abort record */
#define ECM_E_STATE_REFUSED 0xF0ED000Eu    /* state not allowed now */
#define ECM_E_LINK_LAYER 0xF0ED000Fu       /* link layer not found or not opened */
#define ECM_E_INVALID_HANDLE 0xF0ED0010u
#define ECM_E_BUFFER_TOO_SMALL 0xF0ED0011u
#define ECM_E_NO_LINK 0xF0ED0012u
#define ECM_E_BUSY 0xF0ED0013u             /* mailbox handle already carries a request */
#define ECM_E_QUEUE_FULL 0xF0ED0014u
#define ECM_E_NO_DATA 0xF0ED0015u          /* nothing received yet (VoE read) */
#define ECM_E_SLAVE_ERROR 0xF0ED0016u      /* a slave refused the requested state */
#define ECM_E_SOE_ERROR 0xF0ED0017u      /* SoE error answer; the Sercos error code goes with it */
#define ECM_E_AOE_ERROR 0xF0ED0018u      /* AMS error or ADS result of an AoE answer; the codes go with it */
#define ECM_E_CONFIG_WARNING 0xF0ED002Du   /* configured, with warnings (treated as success by callers) */
#define ECM_E_NO_MASTER 0xF0EC4001u        /* no master with this number exists */

#define ECM_SUCCEEDED(r) (((r) & 0xF0000000u) == 0u)
#define ECM_FAILED(r) (((r) & 0xF0000000u) != 0u)

#endif
