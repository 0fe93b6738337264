function bench_sections(folders)
%BENCH_SECTIONS  Time a band-pass of order 8 as second-order sections, in Octave, whole calls.
%   BENCH_SECTIONS({FOLDER, ...}) times, on 64 x 131072 samples (one row per channel), the
%   band-pass of 8 to 12 Hz at 1 kHz of order 8 as four sections in each way an Octave user can
%   run it, and prints one line per way and thread setting, in milliseconds per call:
%     sosfilter        one zq_sosfilter_stream call with the sections
%     zq_sos2ss        one zq_statefilter_stream call with zq_sos2ss's coefficients (K = 8)
%     per section      four zq_statefilter_stream calls of order 2, one per section
%     filter, rows     filter run section by section along dimension 2, with each state
%     filter, columns  the same on the transposed signal, along dimension 1 (filter's own layout)
%   Each FOLDER holds one build of the functions (build/dev/octave, build/dev/octave-native);
%   each build runs with ZQ_NUM_THREADS=1 and with it unset.  Each time is the best of 7 calls,
%   each a statement as a user writes it, results assigned and the previous ones cleared
%   outside the timing; the builds and filter take turns over 2 rounds, each keeping its best.
%   Run from the source tree:
%       octave-cli --eval "addpath('bench'); bench_sections({'build/dev/octave', 'build/dev/octave-native'})"

names = {'zq_sosfilter_stream', 'zq_statefilter_stream', 'zq_expsmooth_low', 'zq_expsmooth_high', 'zq_bcast_plus', ...
         'zq_bcast_times'};
D = 64;
T = 131072;
rounds = 2;
best_of = 7;
sos = bandpass(4, [8 12], 1000);
L = size(sos, 1);
rand('seed', 1);
X = rand(D, T) * 2 - 1;
Xt = X.';
folders = cellfun(@make_absolute_filename, folders, 'UniformOutput', false);   % as which gives
settings = {'1', ''};
best = inf(numel(folders), numel(settings), 3);
best_filter = inf(1, 2);
for round = 1:rounds
  for f = 1:numel(folders)
    addpath(folders{f});
    clear(names{:});
    for name = {'zq_sosfilter_stream', 'zq_statefilter_stream'}
      where = which(name{1});
      assert(strncmp(where, [folders{f} '/'], numel(folders{f}) + 1), '%s is %s, not in %s', name{1}, where, ...
             folders{f});
    end
    [A, B, C, Dd] = zq_sos2ss(sos);
    for s = 1:numel(settings)
      if isempty(settings{s})
        unsetenv('ZQ_NUM_THREADS');
      else
        setenv('ZQ_NUM_THREADS', settings{s});
      end
      Z = zeros(D, 2 * L);
      t = inf;
      for r = 1:best_of
        clear Y Zf;
        tic;
        [Y, Zf] = zq_statefilter_stream(A, B, C, Dd, X, Z);
        t = min(t, toc);
      end
      best(f, s, 1) = min(best(f, s, 1), t);
      sections = cell(L, 4);
      for k = 1:L
        [sections{k, :}] = zq_sos2ss(sos(k, :));
      end
      t = inf;
      for r = 1:best_of
        clear Y Zf;
        tic;
        Y = X;
        for k = 1:L
          J = 2 * k - 1:2 * k;
          [Y, Zf(:, J)] = zq_statefilter_stream(sections{k, :}, Y, Z(:, J));
        end
        t = min(t, toc);
      end
      best(f, s, 2) = min(best(f, s, 2), t);
      t = inf;
      for r = 1:best_of
        clear Y Zf;
        tic;
        [Y, Zf] = zq_sosfilter_stream(sos, X, Z);
        t = min(t, toc);
      end
      best(f, s, 3) = min(best(f, s, 3), t);
    end
    unsetenv('ZQ_NUM_THREADS');
    rmpath(folders{f});
    clear(names{:});
  end
  Zi = zeros(2, D);
  t = inf;
  for r = 1:best_of
    clear Y Zf;
    tic;
    Y = X;
    for k = 1:L
      [Y, Zf{k}] = filter(sos(k, 1:3), sos(k, 4:6), Y, Zi, 2);
    end
    t = min(t, toc);
  end
  best_filter(1) = min(best_filter(1), t);
  t = inf;
  for r = 1:best_of
    clear Y Zf;
    tic;
    Y = Xt;
    for k = 1:L
      [Y, Zf{k}] = filter(sos(k, 1:3), sos(k, 4:6), Y, Zi, 1);
    end
    t = min(t, toc);
  end
  best_filter(2) = min(best_filter(2), t);
end
fprintf('band-pass of order 8 as %d sections, %d x %d, ms per call (best of %d, %d rounds)\n', ...
        L, D, T, best_of, rounds);
for f = 1:numel(folders)
  for s = 1:numel(settings)
    if isempty(settings{s})
      label = 'threads (ZQ_NUM_THREADS unset)';
    else
      label = 'one thread';
    end
    fprintf('%-28s %-32s sosfilter %8.1f   zq_sos2ss %8.1f   per section %8.1f\n', folders{f}, label, ...
            1e3 * best(f, s, 3), 1e3 * best(f, s, 1), 1e3 * best(f, s, 2));
  end
end
fprintf('%-28s %-32s rows %8.1f   columns %8.1f\n', 'filter', 'one thread', 1e3 * best_filter);
end

function sos = bandpass(n, band, fs)
% The Butterworth band-pass of order 2n as n sections from its poles (as in help zq_sos2ss),
% each section with gain 1 at the centre of the band.
e = 2 * fs * tan(pi * band / fs);
p = exp(1i * pi * (2 * (1:n) + n - 1) / (2 * n)) * (e(2) - e(1)) / 2;
s = [p + sqrt(p.^2 - prod(e)), p - sqrt(p.^2 - prod(e))];
z = (2 * fs + s) ./ (2 * fs - s);
z = z(imag(z) > 0);
den = [ones(n, 1), -2 * real(z(:)), abs(z(:)).^2];
u = [1; exp(-2i * atan(sqrt(prod(e)) / (2 * fs))) .^ [1; 2]];
num = [1 0 -1] ./ abs((([1 0 -1] * u)) ./ (den * u));
sos = [num, den];
end
