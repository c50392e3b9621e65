config = {'views': []}
