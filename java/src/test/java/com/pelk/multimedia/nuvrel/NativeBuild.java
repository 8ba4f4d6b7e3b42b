package com.pelk.multimedia.nuvrel;

import java.nio.ByteBuffer;

/** Which build of the library the tests run against, and small buffer helpers shared by the tests. */
final class NativeBuild {
  /** True for the Windows build, whose nativeFillBuffer renders nothing and returns 0. */
  static final boolean WINDOWS = windows();

  /** Bytes of one rendered buffer: 4096 frames of 16-bit stereo. */
  static final int RENDERED_BUFFER_BYTES = 16384;

  static final int FRAMES_PER_RENDERED_BUFFER = 4096;

  /** A byte that rendered silence never contains, to show which bytes were written. */
  static final byte MARK = (byte) 0x5A;

  private NativeBuild() {}

  private static boolean windows() {
    String build = System.getProperty("nuvrel.build");
    if ("windows".equals(build)) return true;
    if ("android".equals(build)) return false;
    throw new IllegalStateException("set -Dnuvrel.build=android or -Dnuvrel.build=windows, not " + build);
  }

  static ByteBuffer markedDirect(int capacity) {
    return mark(ByteBuffer.allocateDirect(capacity));
  }

  static ByteBuffer markedHeap(int capacity) {
    return mark(ByteBuffer.allocate(capacity));
  }

  private static ByteBuffer mark(ByteBuffer buffer) {
    for (int i = 0; i < buffer.capacity(); i++) buffer.put(i, MARK);
    return buffer;
  }

  /** Index of the first byte in [from, to) that differs from value, or -1. */
  static int firstOther(ByteBuffer buffer, int from, int to, byte value) {
    for (int i = from; i < to; i++) {
      if (buffer.get(i) != value) return i;
    }
    return -1;
  }
}
