package morrowgate.hosttest;

// A peer of the shape the project's services have: an in value, out arrays sized by the caller.
interface IProbeService {
    boolean request(int uid, out String[] names, out byte[] bytes);
}
