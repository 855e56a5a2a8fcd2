// Byte streams.
