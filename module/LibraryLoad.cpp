// Placeholder replaced by the module start-up below once it exists.
