#!/usr/bin/env python3
"""Writes class files that the verifier must refuse, one per rule, and a few it must accept.

Usage: MakeBadClasses.py OUTDIR

Each refused class has a static method whose code breaks one rule, and a static initialiser
that prints "ran <name>" (which must never show). OUTDIR/expected.txt lists, one a line,
"<class name>\t<the message of the Error the core must throw>"; accepted classes are Runnable
and print "<name> ok" from run().
"""
import os
import struct
import sys


class ClassFile:
    def __init__(self, name, major=52, super_name="java/lang/Object", interfaces=()):
        self.major = major
        self.pool = [None]
        self.index = {}
        self.name = name
        self.this_index = self.klass(name)
        self.super_index = self.klass(super_name)
        self.interfaces = [self.klass(i) for i in interfaces]
        self.methods = []

    def _add(self, key, data, wide=False):
        if key in self.index:
            return self.index[key]
        self.pool.append(data)
        at = len(self.pool) - 1
        if wide:
            self.pool.append(None)
        self.index[key] = at
        return at

    def utf8(self, text):
        raw = text.encode("utf-8")
        return self._add(("utf8", text), b"\x01" + struct.pack(">H", len(raw)) + raw)

    def klass(self, name):
        return self._add(("class", name), b"\x07" + struct.pack(">H", self.utf8(name)))

    def string(self, text):
        return self._add(("string", text), b"\x08" + struct.pack(">H", self.utf8(text)))

    def integer(self, value):
        return self._add(("int", value), b"\x03" + struct.pack(">i", value))

    def name_and_type(self, name, descriptor):
        return self._add(("nat", name, descriptor),
                         b"\x0c" + struct.pack(">HH", self.utf8(name), self.utf8(descriptor)))

    def ref(self, tag, owner, name, descriptor):
        kind = {"field": 9, "method": 10, "interface": 11}[tag]
        return self._add((tag, owner, name, descriptor), bytes([kind]) + struct.pack(
            ">HH", self.klass(owner), self.name_and_type(name, descriptor)))

    def method(self, name, descriptor, code, max_stack, max_locals, flags=0x0009,
               handlers=(), stack_map=None, map_name="StackMapTable"):
        """code: bytes; handlers: (start, end, handler, catch class or None)."""
        attributes = b""
        count = 0
        if stack_map is not None:
            attributes += struct.pack(">HI", self.utf8(map_name), len(stack_map)) + stack_map
            count += 1
        body = struct.pack(">HHI", max_stack, max_locals, len(code)) + code
        body += struct.pack(">H", len(handlers))
        for start, end, handler, catch in handlers:
            body += struct.pack(">HHHH", start, end, handler, self.klass(catch) if catch else 0)
        body += struct.pack(">H", count) + attributes
        self.methods.append(struct.pack(">HHHH", flags, self.utf8(name), self.utf8(descriptor), 1)
                            + struct.pack(">HI", self.utf8("Code"), len(body)) + body)

    def print_method(self, name, text, descriptor="()V", flags=0x0009):
        """A method that prints a text and returns."""
        out = self.ref("field", "java/lang/System", "out", "Ljava/io/PrintStream;")
        println = self.ref("method", "java/io/PrintStream", "println", "(Ljava/lang/String;)V")
        code = bytes([0xB2]) + struct.pack(">H", out) + bytes([0x13]) + struct.pack(
            ">H", self.string(text)) + bytes([0xB6]) + struct.pack(">H", println) + b"\xb1"
        self.method(name, descriptor, code, 2, 1, flags)

    def constructor(self):
        init = self.ref("method", "java/lang/Object", "<init>", "()V")
        self.method("<init>", "()V", b"\x2a\xb7" + struct.pack(">H", init) + b"\xb1", 1, 1, 0x0001)

    def bytes(self):
        out = struct.pack(">IHHH", 0xCAFEBABE, 0, self.major, len(self.pool))
        # The pool grows while methods are added, so it is written last
        out += b"".join(entry for entry in self.pool if entry is not None)
        out += struct.pack(">HHHH", 0x0021, self.this_index, self.super_index,
                           len(self.interfaces))
        out += b"".join(struct.pack(">H", i) for i in self.interfaces)
        out += struct.pack(">HH", 0, len(self.methods)) + b"".join(self.methods)
        return out + struct.pack(">H", 0)


def u2(value):
    return struct.pack(">H", value & 0xFFFF)


# Stack-map verification types
TOP, INT, FLOAT, DOUBLE, LONG, NULL = b"\x00", b"\x01", b"\x02", b"\x03", b"\x04", b"\x05"


def full_frame(delta, locals_, stack):
    return b"\xff" + u2(delta) + u2(len(locals_)) + b"".join(locals_) + u2(len(stack)) + b"".join(stack)


def refused(out, name, build, failure, method, offset, major=52):
    """One class whose method `method` breaks a rule at `offset`."""
    cls = ClassFile(name, major)
    cls.print_method("<clinit>", "ran " + name)
    descriptor = build(cls)
    out.append((cls, "VerifyError: %s: %s.%s%s at offset %d" % (failure, name, method, descriptor, offset)))


def make(out_dir):
    cases = []

    def simple(name, code, failure, offset, descriptor="()V", stack=2, locals_=2, major=52, **extra):
        def build(cls):
            cls.method("bad", descriptor, code(cls) if callable(code) else code, stack, locals_, **extra)
            return descriptor
        refused(cases, name, build, failure, "bad", offset, major)

    # Branches and handlers on instruction boundaries inside the code
    simple("GotoPastTheEnd", b"\xa7" + u2(100), "branch target not at an instruction", 0)
    simple("GotoIntoAnInstruction", b"\x11\x00\x00\x57\xa7" + u2(-3) + b"\xb1",
           "branch target not at an instruction", 4)
    simple("HandlerInsideAnInstruction", b"\x11\x00\x00\x57\xb1",
           "exception handler range or target not at an instruction", 1,
           handlers=[(0, 4, 1, None)])
    simple("InstructionPastTheEnd", b"\x11\x00", "instruction runs past the end of the code", 0)
    simple("UnknownOpcode", b"\xcb\xb1", "bad opcode", 0)
    simple("FallsOffTheEnd", b"\x03\x57", "execution falls off the end of the code", 1)
    # Local indexes and stack depth
    simple("LocalPastMaxLocals", b"\x15\x05\x57\xb1", "local index out of range", 0)
    simple("StoreLongPastMaxLocals", b"\x09\x40\xb1", "local index out of range", 1, locals_=1)
    simple("StackUnderflow", b"\x57\xb1", "operand stack underflow", 0)
    simple("StackOverflow", b"\x03\x03\x03\x57\x57\x57\xb1", "operand stack overflow", 2)
    # Constant-pool indexes and their tags
    simple("FieldOfAClassEntry", lambda c: b"\xb2" + u2(c.klass("java/lang/Object")) + b"\x57\xb1",
           "bad constant-pool index (a field expected)", 0)
    simple("PoolIndexOutOfRange", b"\x12\xfe\x57\xb1", "bad constant-pool index", 0)
    simple("LdcOfAMethod", lambda c: b"\x13" + u2(c.ref("method", "java/lang/Object", "hashCode", "()I"))
           + b"\x57\xb1", "ldc of a constant that cannot be loaded", 0)
    # Operand types
    simple("IntAsReference", lambda c: b"\x03\xb4" + u2(c.ref("field", "java/lang/String", "count", "I"))
           + b"\x57\xb1", "bad type on operand stack", 1)
    simple("FloatAsInt", b"\x0b\x03\x60\x57\xb1", "bad type on operand stack", 2)
    simple("LongSplitOnTheStack", b"\x09\x57\xb1", "a long or double split on the operand stack", 1)
    simple("LongHalfOverwritten", b"\x09\x3f\x03\x3c\x1e\x58\xb1", "bad type in local variable", 4,
           locals_=3)
    simple("DoubleReadAsLong", b"\x0e\x47\x1e\x58\xb1", "bad type in local variable", 2)
    simple("ReferenceReadAsInt", b"\x01\x4b\x1a\x57\xb1", "bad type in local variable", 2)
    # Uninitialised objects: this in a constructor, and the result of new
    def no_super_call(cls):
        cls.method("<init>", "()V", b"\xb1", 1, 1, 0x0001)
        return "()V"
    refused(cases, "ConstructorWithoutSuper", no_super_call,
            "constructor returns before initialising this", "<init>", 0)
    simple("UseBeforeConstructor", lambda c: b"\xbb" + u2(c.klass("java/lang/Object"))
           + b"\xb6" + u2(c.ref("method", "java/lang/Object", "hashCode", "()I")) + b"\x57\xb1",
           "bad type on operand stack", 3)
    simple("ConstructorOfAnotherClass", lambda c: b"\xbb" + u2(c.klass("java/lang/Object")) + b"\x59"
           + b"\xb7" + u2(c.ref("method", "java/lang/String", "<init>", "()V")) + b"\x57\xb1",
           "constructor of another class than the new object's", 4)
    # Assignability against the class hierarchy, loading the classes it names
    simple("ObjectReturnedAsString", b"\x2a\xb0", "bad type on operand stack", 1,
           descriptor="(Ljava/lang/Object;)Ljava/lang/String;")
    simple("StringPassedAsThread", lambda c: b"\x2a\xb8" + u2(c.ref("method", c.name, "take", "(Ljava/lang/Thread;)V"))
           + b"\xb1", "bad type on operand stack", 1, descriptor="(Ljava/lang/String;)V")
    simple("ThrowsANonThrowable", b"\x2a\xbf", "bad type on operand stack", 1,
           descriptor="(Ljava/lang/String;)V")
    # invokespecial on another class's object, and protected members of another package
    simple("InvokespecialOnAnotherObject", lambda c: b"\x2a\xb7" + u2(c.ref("method", "java/lang/Object", "hashCode", "()I"))
           + b"\x57\xb1", "invokespecial on another class's object", 1, descriptor="(Ljava/lang/Object;)V")

    def protected_field(cls):
        cls.method("bad", "(Ljava/util/Vector;)I", b"\x2a\xb4" + u2(cls.ref(
            "field", "java/util/Vector", "elementCount", "I")) + b"\xac", 1, 1)
        return "(Ljava/util/Vector;)I"
    cls = ClassFile("app/ProtectedOfAnother", 52, "java/util/Vector")
    cls.print_method("<clinit>", "ran app/ProtectedOfAnother")
    protected_field(cls)
    cases.append((cls, "VerifyError: bad access to a protected member: "
                  "app/ProtectedOfAnother.bad(Ljava/util/Vector;)I at offset 1"))
    # Returns against the method's type
    simple("IntReturnFromVoid", b"\x03\xac", "return type does not match the method", 1)
    simple("VoidReturnFromInt", b"\xb1", "return type does not match the method", 0, descriptor="()I")
    # Stack maps (version 50 and later)
    simple("BranchWithoutAFrame", b"\x03\x99" + u2(4) + b"\x00\xb1", "no stack map frame at a branch target", 1)
    simple("FrameDisagrees", b"\x03\x3b\x03\x99" + u2(4) + b"\x00\xb1",
           "local variable type differs from the stack map frame", 3,
           stack_map=u2(1) + full_frame(7, [FLOAT], []), locals_=1)
    simple("FrameAfterTheEnd", b"\xb1", "stack map frame not at an instruction", 5,
           stack_map=u2(1) + b"\x05")
    # Older files: the preverifier's StackMap, and type inference with jsr/ret
    simple("PreverifiedFrameDisagrees", b"\x03\x99" + u2(4) + b"\x00\xb1",
           "stack height differs from the stack map frame", 1, major=48,
           stack_map=u2(1) + u2(5) + u2(0) + u2(1) + INT, map_name="StackMap")
    simple("RetWithoutAnAddress", b"\x03\x3b\xa9\x00", "ret without a return address", 2, major=48,
           locals_=1)
    simple("ReturnAddressLoaded", b"\xa8" + u2(4) + b"\xb1\x4b\x2a\xb0", "bad type in local variable", 5,
           major=48, locals_=1, descriptor="()Ljava/lang/Object;")
    simple("JsrWithStackMaps", b"\xa8" + u2(4) + b"\xb1\x4b\xa9\x00", "jsr in a method with stack maps", 0,
           locals_=1)
    simple("JoinWithTwoHeights", b"\x03\x99" + u2(5) + b"\x03\x03\x57\xb1",
           "inconsistent stack height where paths join", 5, major=48)

    # A class linked over a refused one while it was checked (its subclass, loaded to check an
    # assignment) is refused with it: neither's code runs
    base = ClassFile("BadBase")
    base.print_method("<clinit>", "ran BadBase")
    base.constructor()
    sub_init = base.ref("method", "SubOfBad", "<init>", "()V")
    base.method("make", "()LBadBase;", b"\xbb" + u2(base.klass("SubOfBad")) + b"\x59\xb7" + u2(sub_init)
                + b"\xb0", 2, 0)
    base.method("bad", "()V", b"\x57\xb1", 1, 0)
    cases.append((base, "VerifyError: operand stack underflow: BadBase.bad()V at offset 0"))
    sub = ClassFile("SubOfBad", 52, "BadBase", ["java/lang/Runnable"])
    base_init = sub.ref("method", "BadBase", "<init>", "()V")
    sub.method("<init>", "()V", b"\x2a\xb7" + u2(base_init) + b"\xb1", 1, 1, 0x0001)
    sub.print_method("run", "ran SubOfBad", flags=0x0001)
    cases.append((sub, "SubOfBad"))  # NoClassDefFoundError's message

    # Accepted: a subroutine called from two places whose callers keep different locals
    good = ClassFile("GoodSubroutines", 48, interfaces=["java/lang/Runnable"])
    good.constructor()
    good.print_method("say", "GoodSubroutines ok", flags=0x000A)
    say = good.ref("method", "GoodSubroutines", "say", "()V")
    # 0 iconst_1; 1 istore_1; 2 jsr 16; 5 iload_1; 6 pop; 7 aconst_null; 8 astore_1; 9 jsr 16;
    # 12 invokestatic say; 15 return; 16 astore_2; 17 ret 2
    code = (b"\x04\x3c\xa8" + u2(14) + b"\x1b\x57\x01\x4c\xa8" + u2(7) + b"\xb8" + u2(say)
            + b"\xb1\x4d\xa9\x02")
    good.method("run", "()V", code, 1, 3, 0x0001)
    cases.append((good, None))
    # Accepted: preverified maps of an older file, a long taking one entry and two locals
    pre = ClassFile("GoodPreverified", 48, interfaces=["java/lang/Runnable"])
    pre.constructor()
    pre.print_method("say", "GoodPreverified ok", flags=0x000A)
    # 0 lconst_1; 1 lstore_1; 2 iconst_0; 3 ifeq 9; 6 nop; 7 nop; 8 nop; 9 lload_1; 10 pop2;
    # 11 invokestatic say; 14 return
    code = b"\x0a\x40\x03\x99" + u2(6) + b"\x00\x00\x00\x1f\x58\xb8" + u2(
        pre.ref("method", "GoodPreverified", "say", "()V")) + b"\xb1"
    frame = u2(9) + u2(2) + b"\x07" + u2(pre.this_index) + LONG + u2(0)
    pre.method("run", "()V", code, 2, 3, 0x0001, stack_map=u2(1) + frame, map_name="StackMap")
    cases.append((pre, None))
    # Accepted: protected members through this class's own type
    mine = ClassFile("app/GoodProtected", 52, "java/util/Vector", ["java/lang/Runnable"])
    init = mine.ref("method", "java/util/Vector", "<init>", "()V")
    mine.method("<init>", "()V", b"\x2a\xb7" + u2(init) + b"\xb1", 1, 1, 0x0001)
    mine.print_method("say", "app/GoodProtected ok", flags=0x000A)
    count = mine.ref("field", "java/util/Vector", "elementCount", "I")
    code = b"\x2a\xb4" + u2(count) + b"\x57\xb8" + u2(mine.ref("method", "app/GoodProtected", "say", "()V")) + b"\xb1"
    mine.method("run", "()V", code, 1, 1, 0x0001)
    cases.append((mine, None))

    with open(os.path.join(out_dir, "expected.txt"), "w") as listing:
        for cls, message in cases:
            path = os.path.join(out_dir, cls.name + ".class")
            os.makedirs(os.path.dirname(path), exist_ok=True)
            with open(path, "wb") as f:
                f.write(cls.bytes())
            listing.write("%s\t%s\n" % (cls.name, message or "ok"))


if __name__ == "__main__":
    make(sys.argv[1])
