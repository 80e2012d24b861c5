// The zero-run codec of the compression layer (compression method 3). FTDC
// content is mostly the NUL padding of fixed-size texts, which this encoding
// shrinks cheaply. Both routines run on the reactor thread for every
// compressed package: one pass, no allocation, and they never write past the
// capacity they are given, whatever the input.
//
// Encoded form, a sequence of tokens:
//   E0 b        the byte b (the encoder uses it for the bytes E0 to EF)
//   E1 .. EF    1 to 15 zero bytes (the token minus E0)
//   any other   that byte itself (00 to DF, F0 to FF; the encoder never
//               writes 00 this way, the decoder accepts it)
// The encoded form is at most twice the input, the decoded form at most 15
// times the encoded one.
#pragma once

// On entry *pOutLength is the capacity of pOut, on return the number of bytes
// written. 0 on success; -1 when the output does not fit, with nothing written
// past the capacity. A null pOut or pOutLength is a design error.
int Compress(const unsigned char *pIn, unsigned int nInLength, unsigned char *pOut,
             unsigned int *pOutLength);

// As Compress, and also -1 when the input ends right after an E0 escape: the
// bytes come from the network, so bad input is a result, never a crash.
int Decompress(const unsigned char *pIn, unsigned int nInLength, unsigned char *pOut,
               unsigned int *pOutLength);
