/**
 * @file
 * The reasons OnConnectionLost reports, and OvixReasonText, their English
 * text for logs and messages. Header only: it needs nothing from the library.
 * After any reason the library tries the fronts again 5 s later, except after
 * the orderly close of Release.
 */
#ifndef OVIX_FTDC_REASONS_H
#define OVIX_FTDC_REASONS_H

const int OVIX_REASON_ORDERLY = 0;          /**< closed by Release */
const int OVIX_REASON_READ_FAILED = 0x1001; /**< the front closed the connection, or reading failed */
const int OVIX_REASON_WRITE_FAILED = 0x1002;     /**< writing to the front failed */
const int OVIX_REASON_READ_TIMEOUT = 0x2001;     /**< nothing came within the heartbeat time-out */
const int OVIX_REASON_HEARTBEAT_FAILED = 0x2002; /**< a heartbeat could not be sent */
const int OVIX_REASON_BAD_FRAMING = 0x2003;      /**< the front sent a malformed frame */
const int OVIX_REASON_BAD_FTDC = 0xA001;         /**< a malformed or out-of-sequence package */

/** The text of a reason; "unknown reason" for any other value. */
inline const char *OvixReasonText(int nReason) {
    switch (nReason) {
        case OVIX_REASON_ORDERLY:
            return "closed by Release";
        case OVIX_REASON_READ_FAILED:
            return "the front closed the connection, or reading from it failed";
        case OVIX_REASON_WRITE_FAILED:
            return "writing to the front failed";
        case OVIX_REASON_READ_TIMEOUT:
            return "nothing received from the front within the heartbeat time-out";
        case OVIX_REASON_HEARTBEAT_FAILED:
            return "a heartbeat could not be sent";
        case OVIX_REASON_BAD_FRAMING:
            return "the front sent a malformed frame";
        case OVIX_REASON_BAD_FTDC:
            return "the front sent a malformed package, or one out of sequence";
        default:
            return "unknown reason";
    }
}

#endif
