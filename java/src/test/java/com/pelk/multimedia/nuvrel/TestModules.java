package com.pelk.multimedia.nuvrel;

import java.io.ByteArrayOutputStream;
import java.nio.ByteBuffer;
import java.nio.ByteOrder;
import java.nio.charset.StandardCharsets;

/** Small Extended Module files built in memory for the tests. */
final class TestModules {
  static final int ROWS = 64;
  static final int SPEED = 6;
  static final int TEMPO = 125;

  /** One pass of the song: 64 rows of 6 ticks of 882 frames (tempo 125 at 44100 Hz). */
  static final long DURATION_FRAMES = ROWS * SPEED * 882L;

  private TestModules() {}

  static byte[] oneShortPattern(String title) {
    return oneShortPattern(title.getBytes(StandardCharsets.US_ASCII));
  }

  /**
   * A version 0x0104 module with two channels, one order, one 64-row pattern and no instruments; the pattern's
   * only content is F06 (speed 6) on its first row, so it counts as holding note data.
   */
  static byte[] oneShortPattern(byte[] title) {
    return oneShortPattern(title, -1);
  }

  /** The same module with a pattern break (D00) on channel 1 of breakRow when breakRow is 0 or more. */
  static byte[] oneShortPattern(byte[] title, int breakRow) {
    if (title.length > 20) throw new IllegalArgumentException("title longer than 20 bytes");
    final int channels = 2;
    ByteBuffer header = ByteBuffer.allocate(336).order(ByteOrder.LITTLE_ENDIAN);
    header.put("Extended Module: ".getBytes(StandardCharsets.US_ASCII));
    header.put(title);
    header.position(37);
    header.put((byte) 0x1A);
    header.put("NuvrelTests".getBytes(StandardCharsets.US_ASCII));
    header.position(58);
    header.putShort((short) 0x0104);
    header.putInt(276); // header size: the patterns start at 336
    header.putShort((short) 1); // song length
    header.putShort((short) 0); // restart position
    header.putShort((short) channels);
    header.putShort((short) 1); // patterns
    header.putShort((short) 0); // instruments
    header.putShort((short) 1); // linear frequencies
    header.putShort((short) SPEED);
    header.putShort((short) TEMPO);
    // order list: position 0 plays pattern 0 (already 0)

    ByteArrayOutputStream cells = new ByteArrayOutputStream();
    for (int row = 0; row < ROWS; row++) {
      for (int channel = 0; channel < channels; channel++) {
        if (row == 0 && channel == 0) {
          cells.write(0x80 | 0x08 | 0x10); // effect and parameter follow
          cells.write(0x0F);
          cells.write(SPEED);
        } else if (row == breakRow && channel == 1) {
          cells.write(0x80 | 0x08); // effect 13, parameter 0
          cells.write(0x0D);
        } else {
          cells.write(0x80); // empty cell
        }
      }
    }
    byte[] packed = cells.toByteArray();

    ByteBuffer pattern = ByteBuffer.allocate(9 + packed.length).order(ByteOrder.LITTLE_ENDIAN);
    pattern.putInt(9);
    pattern.put((byte) 0);
    pattern.putShort((short) ROWS);
    pattern.putShort((short) packed.length);
    pattern.put(packed);

    ByteArrayOutputStream file = new ByteArrayOutputStream();
    file.write(header.array(), 0, header.capacity());
    file.write(pattern.array(), 0, pattern.capacity());
    return file.toByteArray();
  }
}
