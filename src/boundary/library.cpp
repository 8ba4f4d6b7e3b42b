// The shared library's own translation unit; its content comes from the core.
