package com.pelk.multimedia.nuvrel;

import java.nio.file.Path;
import java.nio.file.Paths;

/**
 * The small Extended Module files the tests load, written by the project's module builder (tools/make_test_songs)
 * into the directory the build passes as -Dnuvrel.testSongs.
 */
final class TestModules {
  static final int ROWS = 64;
  static final int SPEED = 6;
  static final int TEMPO = 125;

  /** One pass of the song: 64 rows of 6 ticks of 882 frames (tempo 125 at 44100 Hz). */
  static final long DURATION_FRAMES = ROWS * SPEED * 882L;

  /**
   * Two channels, one order, one 64-row pattern and no instruments; the pattern's only content is F06 (speed 6) on
   * its first row, so it counts as holding note data. Titled "Caf\u00e9 \u00ff\u0080x" as 8-bit text.
   */
  static final String ONE_PATTERN = "one-pattern.xm";

  /** The same song with a pattern break (D00) on channel 1 of row 15. */
  static final String ONE_PATTERN_BREAK_15 = "one-pattern-break15.xm";

  /** The same song titled "No engine". */
  static final String NO_ENGINE = "no-engine.xm";

  /** Three orders of three 64-row patterns. */
  static final String THREE_PATTERNS = "three-patterns.xm";

  /**
   * One 16-row pattern in an order list that also names patterns 1 and 2, which the file does not hold: those orders
   * are skipped, so one pass is 16 rows.
   */
  static final String ORDERS_PAST_PATTERNS = "orders-past-patterns.xm";

  /** One order of a 64-row pattern whose row 0 starts a looped tone that sounds to the end. */
  static final String TONE = "tone.xm";

  /** Three orders of three 16-row patterns; row 8 of the last one jumps back to order 1 (B01). */
  static final String JUMP_BACK = "jump-back.xm";

  /** One pass of that song: 16 + 16 + 9 rows. */
  static final long JUMP_BACK_DURATION_FRAMES = (16 + 16 + 9) * SPEED * 882L;

  private TestModules() {}

  static Path song(String name) {
    String dir = System.getProperty("nuvrel.testSongs");
    if (dir == null)
      throw new IllegalStateException("set -Dnuvrel.testSongs to the directory of the test songs");
    return Paths.get(dir, name);
  }
}
