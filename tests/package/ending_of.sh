# Sourced: ending_of PID ENDING COMMAND... runs COMMAND and writes how it
# ended to the file ENDING, "status N" or "signal N" (bash's $? cannot tell
# an exit with 130 from an end by SIGINT), and its process id to the file
# PID once it has started. SIGINT and SIGQUIT, which a job started with &
# ignores, get their default action back first, as a shell's foreground job
# has them, unless KEEP_IGNORED is set. The one who waits ignores the
# signals a test sends, so that it always writes ENDING.
ending_of() { # PID ENDING COMMAND...
  perl -e '
    my ($pidfile, $endfile, @command) = @ARGV;
    my $pid = fork() // die "fork: $!";
    if ($pid == 0) {
      unless ($ENV{KEEP_IGNORED}) { $SIG{INT} = "DEFAULT"; $SIG{QUIT} = "DEFAULT"; }
      exec { $command[0] } @command or exit 127;
    }
    $SIG{$_} = "IGNORE" for qw(INT QUIT TERM HUP);
    open(my $p, ">", "$pidfile.part") or die; print $p "$pid\n"; close $p;
    rename("$pidfile.part", $pidfile);
    waitpid($pid, 0);
    my $s = $?;
    open(my $e, ">", "$endfile.part") or die;
    print $e (($s & 127) ? "signal " . ($s & 127) : "status " . ($s >> 8)), "\n";
    close $e;
    rename("$endfile.part", $endfile);' "$@"
}
