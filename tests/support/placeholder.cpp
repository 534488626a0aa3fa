// Test support library (child-process runner, GL fixture).
