// The cheapest tool there is: it leaves the file alone. What remains of a
// run's time is the run's own cost and the process start.
int main() { return 0; }
