package com.pelk.multimedia.nuvrel;

import static org.junit.Assert.assertEquals;
import static org.junit.Assert.assertTrue;

import java.nio.ByteBuffer;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.function.Supplier;
import org.junit.Test;

/**
 * Without an engine, before the first nativeInit and after nativeDone, every entry point gives its neutral result
 * and leaves the host's data alone. Runs in a JVM of its own so that "before nativeInit" really is the first call.
 */
public class NoEngineTest {
  private static final class Call {
    final String name;
    final Supplier<Object> call;
    final Object neutral;

    Call(String name, Supplier<Object> call, Object neutral) {
      this.name = name;
      this.call = call;
      this.neutral = neutral;
    }
  }

  private static Call[] calls(Path module, ByteBuffer target) {
    return new Call[] {
      new Call("nativeLoad", () -> Nuvrel.nativeLoad(module.toString()), false),
      new Call("nativeGetTitle", Nuvrel::nativeGetTitle, ""),
      new Call("nativeGetDuration", Nuvrel::nativeGetDuration, 0L),
      new Call("nativeGetPosition", Nuvrel::nativeGetPosition, 0L),
      new Call("nativeGetTrackEnd", Nuvrel::nativeGetTrackEnd, false),
      new Call("nativePlay", Nuvrel::nativePlay, false),
      new Call("nativeSeek", () -> Nuvrel.nativeSeek(44100), 0L),
      new Call("nativeSetLooping", () -> {
        Nuvrel.nativeSetLooping(false);
        return "no result";
      }, "no result"),
      new Call("nativeStop", Nuvrel::nativeStop, false),
      new Call("nativeFillBuffer", () -> Nuvrel.nativeFillBuffer(target, target.capacity()), 0),
    };
  }

  private static void assertNeutral(String when, Path module) {
    ByteBuffer target = NativeBuild.markedDirect(64);
    for (Call c : calls(module, target)) {
      assertEquals(c.name + " " + when, c.neutral, c.call.get());
    }
    assertEquals("nativeFillBuffer wrote into the buffer " + when, -1,
        NativeBuild.firstOther(target, 0, target.capacity(), NativeBuild.MARK));
  }

  @Test
  public void entryPointsAreNeutralWithoutAnEngine() {
    // A valid module, so that a load without an engine has something it could wrongly succeed on.
    Path module = TestModules.song(TestModules.NO_ENGINE);
    assertTrue("the test song exists", Files.isRegularFile(module));

    assertNeutral("before nativeInit", module);
    Nuvrel.nativeDone(); // no engine: harmless
    Nuvrel.nativeDone();
    assertNeutral("after nativeDone without an engine", module);

    Nuvrel.nativeInit();
    assertTrue("an engine exists between init and done", Nuvrel.nativeStop());
    Nuvrel.nativeDone();
    assertNeutral("after nativeDone", module);

    Nuvrel.nativeInit();
    Nuvrel.nativeInit(); // replaces the engine
    assertTrue("the replacing engine works", Nuvrel.nativeStop());
    Nuvrel.nativeDone();
    Nuvrel.nativeDone();
    assertNeutral("after two inits and two dones", module);
  }
}
